#pragma once
// A decoded picture, shared through the archive's picture cache. Stand-in
// until picture decoding lands: the cache holds empty slots of it.

class CPicture {
public:
    virtual ~CPicture() = default;
};
