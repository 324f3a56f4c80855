#pragma once
// What the decoding libraries are given before their first use: quiet (a
// damaged stream is answered by its end or a refusal, not a log) and a bound
// on every single block they set aside, so that a size read from damaged
// bytes is refused rather than trusted. Done once, by whichever use comes
// first.

namespace plat::media {

void SetUpLibraries();

} // namespace plat::media
