#pragma once
// The profile folder (WebView2's user data folder) a view runs on, and the
// lock that tells our instances that one of them is on it.
#include <windows.h>

#include <string>
#include <string_view>

#include "common/result.h"
#include "common/unique_handle.h"
#include "platform/win32/win32_util.h"

namespace fennick::wv2 {

// Removes `dir` and everything below it; a link inside is removed as a link,
// never followed. What cannot be removed stays: the runtime's own processes
// may hold files of a temporary profile a little past the view's end, and
// those stay in the temporary folder for the system to clear.
void remove_folder_tree(const std::wstring& dir) noexcept;
// `identifier` as a folder under the user's local application-data folder;
// empty when that folder is not known, so the runtime picks its own place.
std::wstring user_data_folder(std::wstring_view local_app_data, std::string_view identifier);

// FOLDERID_LocalAppData; empty when it cannot be determined.
std::wstring local_app_data_folder();

class Profile {
 public:
  // `wanted` while no other instance of ours holds its lock. When one does,
  // a view with `own_when_in_use` gets a temporary folder under the system's
  // temporary folder, open to the user alone and removed with this object; the others share `wanted`,
  // as the runtime allows for views with the same options. Empty `wanted`
  // leaves the choice to the runtime.
  static Result<Profile> take(const std::wstring& wanted, bool own_when_in_use);
  // A temporary folder of its own as above, after the temporary folders of
  // earlier runs that nobody holds have been removed.
  static Result<Profile> take_temporary();

  const std::wstring& dir() const { return dir_; }
  // A folder of its own for this run, removed with this object.
  bool temporary() const { return static_cast<bool>(temporary_); }

 private:
  Profile() = default;
  // Removes the temporary folders under `temp` whose lock nobody holds.
  static void sweep_temporary(const std::wstring& temp);

  std::wstring dir_;
  UniqueHandle<OwnedPathTraits<std::wstring, &remove_folder_tree>> temporary_;
  // Opened without sharing and deleted on close: the system lets it go with
  // the process, however that ends, so a crash leaves no stale lock behind.
  // Declared after the temporary folder, so that it goes first and the
  // folder can be removed whole.
  Handle lock_;
};

}  // namespace fennick::wv2
