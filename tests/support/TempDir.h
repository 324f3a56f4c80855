#pragma once
// A fresh folder under the system's temporary folder, removed with its
// contents when the object goes.

#include <string>
#include <vector>

namespace support {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }
    void Write(const std::string& name, const std::vector<unsigned char>& bytes) const;
    void Write(const std::string& name, const std::string& text) const;
    // The names of the folder's entries, sorted.
    std::vector<std::string> List() const;

private:
    std::string path_;
};

} // namespace support
