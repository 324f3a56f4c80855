/*
 * Makes the shared movie record and counts its users; destruction stops the player first, and the
 * last Release also drops the bytes.
 */
#include "archive/MovieGraph.h"

std::unique_ptr<MovieGraph> MovieGraph::Create(std::vector<uint8_t> bytes)
{
    std::unique_ptr<MovieGraph> graph(new MovieGraph());
    graph->bytes_ = std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
    return graph;
}

MovieGraph::~MovieGraph() { ReleaseInterfaces(); }

void MovieGraph::ReleaseInterfaces()
{
    if (!player_) return;
    player_->Stop();
    player_.reset();
}

int32_t MovieGraph::Release()
{
    // A Release with no users leaves the count at 0 and still frees the player and the bytes.
    if (users_ > 0) --users_;
    if (users_ == 0) {
        ReleaseInterfaces();
        bytes_.reset();
    }
    return users_;
}
