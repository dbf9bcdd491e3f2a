import { fileURLToPath, URL } from 'node:url';
import { defineConfig } from 'vite';
import vue from '@vitejs/plugin-vue';

// The host compiles every file of dist/ into its content table and serves
// them under these exact names, so the layout of the output is fixed:
// one script bundle, one style sheet, every asset as a file of its own.
export default defineConfig({
  plugins: [vue()],
  resolve: {
    alias: {
      '@': fileURLToPath(new URL('./src', import.meta.url)),
    },
  },
  build: {
    outDir: '../dist',
    emptyOutDir: true,
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
    rollupOptions: {
      output: {
        entryFileNames: 'assets/[name]-[hash].js',
        chunkFileNames: 'assets/[name]-[hash].js',
        assetFileNames: 'assets/[name]-[hash][extname]',
        inlineDynamicImports: true,
      },
    },
  },
  test: {
    environment: 'jsdom',
    environmentMatchGlobs: [
      ['scripts/**', 'node'],
      ['../cmake/**', 'node'],
    ],
    // The generator of the host's content table is tested here too.
    include: ['tests/**/*.test.{js,mjs}', 'scripts/**/*.test.mjs', '../cmake/*.test.mjs'],
  },
});
