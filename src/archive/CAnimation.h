#pragma once
// A frame animation of the archive's animation cache. Stand-in until frame
// animations land: the cache holds empty slots of it.

class CAnimation {
public:
    virtual ~CAnimation() = default;
};
