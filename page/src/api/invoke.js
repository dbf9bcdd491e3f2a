// Command call to the host. The host installs window.__HOST_IPC__ before any
// page script runs and answers by calling the global function named after
// one of the two callback ids; there is no time-out, a call stays pending
// until the host answers.

function callbackName(id) {
  return `_${id}`;
}

// A number that names a function already on the window (another pending
// call's, or this call's success function) is drawn again: defining it would
// replace that function, and its call would never settle.
function drawCallbackId() {
  for (;;) {
    const id = crypto.getRandomValues(new Uint32Array(1))[0];
    if (!Object.prototype.hasOwnProperty.call(window, callbackName(id))) return id;
  }
}

function defineCallback(id, fn) {
  // Configurable so the call can remove both of its functions once settled.
  Object.defineProperty(window, callbackName(id), {
    value: fn,
    writable: false,
    enumerable: false,
    configurable: true,
  });
}

export function invoke(cmd, args = {}) {
  return new Promise((resolve, reject) => {
    const success = drawCallbackId();
    defineCallback(success, (value) => {
      delete window[callbackName(success)];
      delete window[callbackName(failure)];
      resolve(value);
    });

    const failure = drawCallbackId();
    defineCallback(failure, (value) => {
      delete window[callbackName(failure)];
      delete window[callbackName(success)];
      reject(value);
    });

    try {
      window.__HOST_IPC__({ cmd, callback: success, error: failure, ...args });
    } catch (postError) {
      // Nothing was posted (no host, e.g. the page opened in a plain
      // browser), so no answer will ever come: settle now instead of
      // leaving both functions behind.
      delete window[callbackName(success)];
      delete window[callbackName(failure)];
      reject(postError);
    }
  });
}
