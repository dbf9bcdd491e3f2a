#pragma once
// The profile folder the browser runs on: the user's own while no other
// instance holds it, else a temporary one, and our lock on whichever it is.
#include <string>

#include "common/result.h"
#include "common/unique_handle.h"
#include "platform/posix/posix_util.h"

namespace fennick::chromium {

// $XDG_DATA_HOME/<identifier>, else ~/.local/share/<identifier>; empty when
// neither can be determined.
std::string default_user_data_dir(const std::string& identifier);

// True when a live browser process holds the profile's singleton lock.
bool profile_in_use(const std::string& dir);

// Removes `dir` and everything below it; what cannot be removed stays.
void remove_folder_tree(const std::string& dir) noexcept;

// The profile folder a browser runs on: the one asked for while no other
// instance holds it, else a temporary one that goes with this object.
class Profile {
 public:
  static Result<Profile> take(const std::string& wanted);

  const std::string& dir() const { return dir_; }
  // Where the browser keeps its own temporary files (its TMPDIR).
  const std::string& browser_temp() const { return browser_temp_; }

 private:
  Profile() = default;
  Result<Profile> with_browser_temp();

  std::string dir_;
  std::string browser_temp_;
  Fd lock_;
  // A throwaway profile folder, removed with its owner.
  UniqueHandle<OwnedPathTraits<std::string, &remove_folder_tree>> temporary_;
};

}  // namespace fennick::chromium
