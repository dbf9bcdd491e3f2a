#include "content/lookup.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

#include <brotli/decode.h>

namespace fennick {
namespace {

// Blocks handed to the decoder keep malloc's alignment.
constexpr std::size_t kAlign = alignof(std::max_align_t);
// The most one thread keeps between requests, for the decoder and for the
// output each; anything bigger is given back after its request.
constexpr std::size_t kKeepLimit = std::size_t{4} << 20;

constexpr std::size_t round_up(std::size_t n, std::size_t to) { return (n + to - 1) / to * to; }

struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};

// The decoder's working memory (its state, code tables and ring buffer) and the
// decoded bytes, kept from one request to the next. Fresh memory per request
// costs more than the decoding of a large file: the main script's ring buffer
// lies above glibc's mmap threshold, so every request would map, fault in and
// unmap it again. The decoder frees next to nothing before it ends, so its
// blocks are carved one after the other from one arena, which is rewound after
// each decode and enlarged to what the largest decode so far needed.
class DecodeMemory {
 public:
  static void* allocate(void* self, std::size_t size) { return static_cast<DecodeMemory*>(self)->take(size); }
  static void release(void* self, void* block) { static_cast<DecodeMemory*>(self)->give_back(block); }

  std::vector<std::uint8_t>& output() { return output_; }

  // Ends one decode: every block has been given back by now.
  void rewind() {
    if (needed_ > capacity_ && needed_ <= kKeepLimit) {
      const std::size_t capacity = round_up(needed_, std::size_t{64} << 10);
      arena_.reset(static_cast<std::uint8_t*>(std::malloc(capacity)));
      capacity_ = arena_ ? capacity : 0;
    }
    used_ = needed_ = 0;
    if (output_.capacity() > kKeepLimit) std::vector<std::uint8_t>().swap(output_);
  }

 private:
  void* take(std::size_t size) {
    const std::size_t rounded = round_up(size, kAlign);
    needed_ += rounded;
    if (capacity_ - used_ >= rounded) {
      void* block = arena_.get() + used_;
      used_ += rounded;
      return block;
    }
    return std::malloc(size);  // this decode outgrew the arena; the next one will not
  }

  void give_back(void* block) {
    const auto* p = static_cast<const std::uint8_t*>(block);
    const std::uint8_t* begin = arena_.get();
    if (begin != nullptr && p >= begin && p < begin + capacity_) return;  // rewound as a whole
    std::free(block);
  }

  std::unique_ptr<std::uint8_t, FreeDeleter> arena_;
  std::size_t capacity_ = 0;
  std::size_t used_ = 0;
  std::size_t needed_ = 0;
  std::vector<std::uint8_t> output_;
};

thread_local DecodeMemory decode_memory;

}  // namespace

std::optional<std::string> brotli_decompress(const unsigned char* data, std::size_t size) {
  DecodeMemory& memory = decode_memory;
  struct Rewind {
    DecodeMemory& memory;
    ~Rewind() { memory.rewind(); }
  } rewind{memory};
  // Declared after the rewind, so the decoder gives its blocks back first.
  std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> state(
      BrotliDecoderCreateInstance(&DecodeMemory::allocate, &DecodeMemory::release, &memory),
      &BrotliDecoderDestroyInstance);
  if (!state) return std::nullopt;

  std::vector<std::uint8_t>& out = memory.output();
  if (out.size() < std::max<std::size_t>(size, 64)) out.resize(std::max<std::size_t>(size, 64));
  std::size_t avail_in = size;
  const std::uint8_t* next_in = data;
  std::size_t produced = 0;
  for (;;) {
    std::size_t avail_out = out.size() - produced;
    std::uint8_t* next_out = out.data() + produced;
    const BrotliDecoderResult r =
        BrotliDecoderDecompressStream(state.get(), &avail_in, &next_in, &avail_out, &next_out, nullptr);
    produced = out.size() - avail_out;
    switch (r) {
      case BROTLI_DECODER_RESULT_SUCCESS:
        // Trailing bytes after the end of the stream mean it is not one clean stream.
        if (avail_in != 0) return std::nullopt;
        // The request gets its own body of exactly the file's size.
        return std::string(reinterpret_cast<const char*>(out.data()), produced);
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
        out.resize(out.size() * 2);
        break;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:  // truncated
      case BROTLI_DECODER_RESULT_ERROR:
      default:
        return std::nullopt;
    }
  }
}

std::optional<ContentFile> lookup_content(std::span<const ContentEntry> table, std::string_view key) {
  const auto it = std::lower_bound(table.begin(), table.end(), key, [](const ContentEntry& e, std::string_view k) {
    return std::string_view(e.key) < k;
  });
  if (it == table.end() || std::string_view(it->key) != key) return std::nullopt;
  std::optional<std::string> bytes = brotli_decompress(it->data, it->size);
  if (!bytes) return std::nullopt;
  return ContentFile{std::move(*bytes), it->type};
}

}  // namespace fennick
