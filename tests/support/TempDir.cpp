/*
 * Creates a unique folder with mkdtemp under $TMPDIR, or under /tmp when that is unset or empty,
 * and deletes the whole tree in the destructor; Write and List work on names inside that folder.
 */
#include "support/TempDir.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <ftw.h>
#include <stdexcept>
#include <unistd.h>

namespace support {

TempDir::TempDir()
{
    const char* base = std::getenv("TMPDIR");
    std::string tmpl = std::string(base && base[0] ? base : "/tmp") + "/ostrevane-test-XXXXXX";
    // mkdtemp rewrites the trailing XXXXXX in place, so the template is copied into a writable,
    // NUL-terminated buffer.
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (!::mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
    path_ = buf.data();
}

TempDir::~TempDir()
{
    ::nftw(
        path_.c_str(),
        [](const char* p, const struct stat*, int, struct FTW*) { return ::remove(p); }, 16,
        FTW_DEPTH | FTW_PHYS);
}

void TempDir::Write(const std::string& name, const std::vector<unsigned char>& bytes) const
{
    std::FILE* f = std::fopen(File(name).c_str(), "wb");
    if (!f) throw std::runtime_error("cannot write " + name);
    // An empty vector still creates or truncates the file to zero bytes; only the fwrite is
    // skipped.
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

void TempDir::Write(const std::string& name, const std::string& text) const
{
    Write(name, std::vector<unsigned char>(text.begin(), text.end()));
}

std::vector<std::string> TempDir::List() const
{
    std::vector<std::string> out;
    DIR* d = ::opendir(path_.c_str());
    // A folder that cannot be opened gives an empty list.
    if (!d) return out;
    while (const dirent* e = ::readdir(d)) {
        const std::string n = e->d_name;
        if (n != "." && n != "..") out.push_back(n);
    }
    ::closedir(d);
    // readdir returns entries in no set order, hence the sort.
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace support
