#pragma once
// The page's end of the window's messages to the host.
namespace fennick::chromium {

// The DevTools binding the page's messages arrive by.
inline constexpr const char* kBindingName = "__fennickWebviewPost";

// Gives the bridge the transport it has on Windows: a postMessage on
// window.chrome.webview, here backed by the DevTools binding.
inline constexpr const char* kTransportScript = R"JS((function () {
  'use strict';
  var chromeObject = window.chrome || (window.chrome = {});
  if (chromeObject.webview) return;
  var binding = window.__fennickWebviewPost;
  Object.defineProperty(chromeObject, 'webview', {
    value: Object.freeze({
      postMessage: function (message) {
        (binding || window.__fennickWebviewPost)(typeof message === 'string' ? message : JSON.stringify(message));
      }
    }),
    writable: false, enumerable: false, configurable: false
  });
})();
)JS";

}  // namespace fennick::chromium
