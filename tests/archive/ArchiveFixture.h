#pragma once
// A game folder written by the archive writers, and the archive opened on it.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "archive/LZW.h"
#include "common/ScriptException.h"
#include "support/ArchiveWriter.h"
#include "support/TempDir.h"

class ArchiveTest : public ::testing::Test {
protected:
    void Write() { game.Write(dir.Path()); }
    void Open()
    {
        Write();
        lzw.OpenArchives(dir.Path());
    }
    void Remove(const char* name) { std::remove(dir.File(name).c_str()); }
    // The message OpenArchivesAndStartScript throws, or "" when it opens:
    // its first line, without the file and the reason below it.
    std::string OpenError()
    {
        try {
            lzw.OpenArchivesAndStartScript(dir.Path());
        } catch (const ScriptException& e) {
            const std::string message = e.what();
            return message.substr(0, message.find('\n'));
        }
        return {};
    }
    std::string Entry() const
    {
        return std::string(reinterpret_cast<const char*>(lzw.EntryBytes()), static_cast<size_t>(lzw.EntrySize()));
    }

    support::ArchiveFolder game = support::MinimalGame();
    support::TempDir dir;
    LZW lzw;
};

inline support::Bytes B(const std::string& s) { return support::Bytes(s.begin(), s.end()); }
