// A private folder (mode 0700) for the temporary files of one conversion.
#pragma once

#include <string>
#include <vector>

namespace lumetra {

// Where a conversion's large temporary files go unless the user chose a folder: $TMPDIR, else
// /var/tmp (on a disk, where /tmp may be memory) when it can be written, else /tmp. No
// trailing '/'.
std::string LargeTempFolder();

class TTempFolder {
 public:
  TTempFolder() = default;
  TTempFolder(const TTempFolder&) = delete;
  TTempFolder& operator=(const TTempFolder&) = delete;
  ~TTempFolder() { Remove(); }

  // Makes a new folder named after prefix and this process in base, or when base is empty in
  // LargeTempFolder(), removing there the folders of conversions whose process
  // is gone. Throws std::system_error.
  void Create(const std::string& prefix, const std::string& base = {});
  bool Exists() const { return !path_.empty(); }
  // The folder, with a trailing '/'; empty when none is made.
  const std::string& Path() const { return path_; }
  // The path of a file of the folder, remembered so that Remove deletes it. name is a bare name.
  std::string File(const std::string& name);
  // Deletes the files handed out by File and then the folder. Anything else someone put in
  // it is left alone, and so is the folder then.
  void Remove() noexcept;

 private:
  std::string path_;
  std::vector<std::string> files_;
};

}  // namespace lumetra
