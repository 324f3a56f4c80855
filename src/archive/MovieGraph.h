#pragma once
// A movie entry held in memory with the player that decodes it. The
// archive's movie cache holds the record; every layer slot that shows the
// movie is one user of it. All users share one player, so layers on one
// movie show the same frames; the player is opened by the first user and
// runs until the last user lets go, which also frees the bytes. The record
// itself stays in the cache until the archive drops it or is destroyed.
//
// UI thread only; the player decodes on its own thread and hands frames and
// events over under its own lock.

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/media/Media.h"

class MovieGraph {
public:
    // A record over the unscrambled bytes: no player, no users, looping.
    static std::unique_ptr<MovieGraph> Create(std::vector<uint8_t> bytes);

    MovieGraph(const MovieGraph&) = delete;
    MovieGraph& operator=(const MovieGraph&) = delete;
    ~MovieGraph();

    // The bytes for a player; null once the last user has let go.
    const std::shared_ptr<const std::vector<uint8_t>>& Bytes() const { return bytes_; }
    int32_t ByteLength() const { return bytes_ ? static_cast<int32_t>(bytes_->size()) : 0; }

    // The player; null until one is opened, and after the release.
    plat::media::Movie* Player() const { return player_.get(); }
    void SetPlayer(std::unique_ptr<plat::media::Movie> player) { player_ = std::move(player); }
    // Stops the player and destroys it (its decoder thread ends; the wait is
    // bounded by one decoding step). The bytes stay.
    void ReleaseInterfaces();

    // One more user; one fewer. The last release frees the player and the
    // bytes; the users left are returned (never below 0).
    void AddUser() { ++users_; }
    int32_t Release();
    int32_t Users() const { return users_; }

    // Start again at the end; cleared for good when a layer wants one pass.
    bool loop = true;
    // The player could not be opened or decoded nothing, and the player was
    // told so: it is told once.
    bool failureReported = false;

private:
    MovieGraph() = default;

    std::shared_ptr<const std::vector<uint8_t>> bytes_;
    std::unique_ptr<plat::media::Movie> player_;
    int32_t users_ = 0;
};
