#include "engine/render/draw_list.h"

#include <algorithm>
#include <cstring>

namespace br {

bool DrawCmd::operator==(const DrawCmd& o) const {
  return kind == o.kind && serial == o.serial && tex == o.tex && dst.x == o.dst.x && dst.y == o.dst.y &&
         dst.w == o.dst.w && dst.h == o.dst.h && color == o.color && degrees == o.degrees && flip == o.flip &&
         hasClip == o.hasClip &&
         (!hasClip || (clip.x == o.clip.x && clip.y == o.clip.y && clip.w == o.clip.w && clip.h == o.clip.h)) &&
         top == o.top && bottom == o.bottom;
}

size_t DrawCmdHash::operator()(const DrawCmd& c) const {
  // 64-bit FNV-1a, folded to size_t (32 bits in the web build).
  auto mix = [](uint64_t h, uint64_t v) { return (h ^ v) * 0x100000001b3ull; };
  auto bits = [](float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
  };
  uint64_t h = 0xcbf29ce484222325ull;
  h = mix(h, c.kind);
  h = mix(h, c.serial);
  h = mix(h, bits(c.dst.x));
  h = mix(h, bits(c.dst.y));
  h = mix(h, bits(c.dst.w));
  h = mix(h, bits(c.dst.h));
  h = mix(h, c.color);
  h = mix(h, bits(c.degrees));
  return static_cast<size_t>(h);
}

namespace {
// Joined regions are left at most (see FrameDiff::JoinManyRegions).
constexpr size_t kJoinedRegions = 16;
}  // namespace

void FrameDiff::Pair(const std::vector<DrawCmd>& now, const std::vector<DrawCmd>& before) {
  // Match this frame's draws with the last frame's: equal draws pair up in order. A pixel is
  // unchanged when every draw that covers it, then and now, is paired and the pairs keep their
  // order; so the changed region is the bounds of the unpaired draws and of the paired ones
  // outside the longest run that keeps its order.
  // The last frame's draws sorted by hash; each of this frame's pairs with the first equal one
  // not yet paired. The buffers are kept from frame to frame.
  const DrawCmdHash hash;
  before_.clear();
  for (int i = 0; i < static_cast<int>(before.size()); ++i) before_.emplace_back(hash(before[i]), i);
  std::sort(before_.begin(), before_.end());
  match_.assign(now.size(), -1);
  pairedBefore_.assign(before.size(), 0);
  for (size_t j = 0; j < now.size(); ++j) {
    const size_t h = hash(now[j]);
    for (auto it = std::lower_bound(before_.begin(), before_.end(), std::make_pair(h, -1));
         it != before_.end() && it->first == h; ++it)
      if (!pairedBefore_[it->second] && before[it->second] == now[j]) {
        match_[j] = it->second;
        pairedBefore_[it->second] = 1;
        break;
      }
  }
  const std::vector<int>& match = match_;
  // Longest increasing run of the paired indices (patience sorting), kept as a flag per draw.
  std::vector<int>&tails = tails_, &tailAt = tailAt_, &parent = parent_;
  tails.clear();
  tailAt.clear();
  parent.assign(now.size(), -1);
  for (int j = 0; j < static_cast<int>(now.size()); ++j) {
    if (match[j] < 0) continue;
    auto pos = std::lower_bound(tails.begin(), tails.end(), match[j]) - tails.begin();
    if (pos > 0) parent[j] = tailAt[pos - 1];
    if (pos == static_cast<long>(tails.size())) {
      tails.push_back(match[j]);
      tailAt.push_back(j);
    } else {
      tails[pos] = match[j];
      tailAt[pos] = j;
    }
  }
  std::vector<char>& kept = kept_;
  kept.assign(now.size(), 0);
  for (int j = tailAt.empty() ? -1 : tailAt.back(); j >= 0; j = parent[j]) kept[j] = 1;
}

std::vector<PixelRect> FrameDiff::Changed(const std::vector<DrawCmd>& now, const std::vector<DrawCmd>& before,
                                          bool outputLost, const PixelRect& whole,
                                          const std::vector<PixelRect>& alsoChanged) {
  // What pairs with what is kept for the ages of the draws (see StillLayer::Age), also when the frame
  // is drawn whole anyway.
  if (now == before) {
    match_.resize(now.size());
    for (size_t j = 0; j < now.size(); ++j) match_[j] = static_cast<int>(j);
    kept_.assign(now.size(), 1);
    if (outputLost) return {whole};
    if (alsoChanged.empty()) return {};
    pairedBefore_.assign(before.size(), 1);
  } else {
    Pair(now, before);
    if (outputLost) return {whole};
  }
  const std::vector<char>& pairedBefore = pairedBefore_;
  const std::vector<char>& kept = kept_;
  std::vector<PixelRect> dirty;
  long long area = 0;
  auto add = [&](PixelRect r) {
    if (r.w <= 0 || r.h <= 0) return;
    // Rectangles that touch become one: fewer passes over the draw list and no pixel drawn twice.
    for (size_t i = 0; i < dirty.size();) {
      if (Touches(dirty[i], r, 8)) {
        r = Union(dirty[i], r);
        dirty.erase(dirty.begin() + static_cast<long>(i));
        i = 0;
      } else {
        ++i;
      }
    }
    dirty.push_back(r);
  };
  for (size_t i = 0; i < before.size(); ++i)
    if (!pairedBefore[i]) add(before[i].bounds);
  for (size_t j = 0; j < now.size(); ++j)
    if (!kept[j]) add(now[j].bounds);
  for (const PixelRect& r : alsoChanged) add(r);
  if (join_) {
    // The pair whose union adds the least area is joined first, till few enough are left.
    auto areaOf = [](const PixelRect& r) { return static_cast<long long>(r.w) * r.h; };
    while (dirty.size() > kJoinedRegions) {
      size_t bi = 0, bj = 1;
      long long best = -1;
      for (size_t i = 0; i < dirty.size(); ++i)
        for (size_t j = i + 1; j < dirty.size(); ++j) {
          const long long extra = areaOf(Union(dirty[i], dirty[j])) - areaOf(dirty[i]) - areaOf(dirty[j]);
          if (best < 0 || extra < best) {
            best = extra;
            bi = i;
            bj = j;
          }
        }
      const PixelRect u = Union(dirty[bi], dirty[bj]);
      dirty.erase(dirty.begin() + static_cast<long>(bj));
      dirty.erase(dirty.begin() + static_cast<long>(bi));
      add(u);  // it may now touch others
    }
  }
  // A resampled draw (scaled or turned) picks its source pixels from where its clip starts: cut
  // by a changed region it would sample differently from the whole frame. A region that touches
  // one takes it whole.
  for (bool grew = true; grew;) {
    grew = false;
    for (PixelRect& r : dirty)
      for (const DrawCmd& c : now) {
        if (!c.resampled || !Overlaps(r, c.bounds)) continue;
        PixelRect u = Union(r, c.bounds);
        if (!(u == r)) {
          r = u;
          grew = true;
        }
      }
    if (grew) {
      std::vector<PixelRect> grown;
      grown.swap(dirty);
      for (const PixelRect& r : grown) add(r);
    }
  }
  for (const PixelRect& r : dirty) area += static_cast<long long>(r.w) * r.h;
  // Past a point one pass over the whole picture costs less than many small ones.
  if (dirty.size() > 24 || area * 2 > static_cast<long long>(whole.w) * whole.h) return {whole};
  return dirty;
}

}  // namespace br
