/*
 * Flattens path groups into arrays ready for drawing. These are vertex floats, index pairs for
 * each segment, per polyline a style number, first vertex, point count and first index, a palette
 * of distinct styles and draw batches. The constructor sizes everything in a first pass and stops
 * at the first polyline that would pass maxBytes or the vertex limit, so the copy is a leading
 * part of the groups when m_whole is false. Restyle replaces styles when the point counts still
 * match; it and SetBatchMode both rebuild the batches through DeriveBatches.
 */
#include "viewer/render/RenderData.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ravik {

namespace {

// The primitive kind of a line strip, the same number as GL_LINE_STRIP.
constexpr int kLineStrip = 3;
// DeriveBatches skips any batch whose kind lies outside 0 to this value.
constexpr int kMaxPrimitiveKind = 9;  // GL_POLYGON
// Vertex numbers and index positions stay well inside 32-bit ints.
constexpr std::size_t kMaxVertices = std::size_t{1} << 28;

PolylineStyle StyleOf(const quillet::CPathStyle& s) {
  PolylineStyle st;
  st.r = s.r;
  st.g = s.g;
  st.b = s.b;
  st.a = s.a;
  st.width = s.width;
  st.kind = s.kind;
  st.pattern = s.pattern;
  return st;
}

}  // namespace

// A negative result marks a pattern index with no stipple, which DeriveBatches treats as a solid
// line.
int StipplePattern(int patternIndex) {
  if (patternIndex < 0 || patternIndex >= kStippleCount) return -1;
  return kStipplePatterns[patternIndex];
}

// One polyline of 3 points in its own batch costs 3 * kStrideBytes + 16 + 14 + sizeof(DrawBatch)
// bytes.
std::size_t CRenderData::CopyBytes(std::size_t points, std::size_t segments, std::size_t polylines,
                                   std::size_t batches) {
  // A vertex, two indices a segment, a polyline's style number, first
  // vertex, count and first index, and a batch.
  return points * kStrideBytes + segments * 2 * sizeof(std::uint32_t) +
         polylines * (sizeof(std::uint16_t) + 2 * sizeof(std::int32_t) + sizeof(std::uint32_t)) +
         batches * sizeof(DrawBatch);
}

CRenderData::CRenderData(const quillet::PathGroups& groups, BatchMode mode, std::size_t maxBytes) : m_mode(mode) {
  // First pass: sizes, so that the copy below writes into storage made once;
  // the polylines that fit (a batch counted for each change of style).
  std::size_t polylines = 0, points = 0, segments = 0, batches = 0;
  bool full = false;
  PolylineStyle last;
  for (const quillet::CPathList& list : groups) {
    for (const quillet::CPathPolyline* pl : list) {
      // Null polylines and those with negative counts are skipped the same way in every pass, so
      // each pass and Restyle count the same polylines.
      if (!pl || pl->PointCount() < 0) continue;
      const auto n = static_cast<std::size_t>(pl->PointCount());
      const PolylineStyle style = StyleOf(pl->Style());
      // A batch is counted for the first polyline, for every polyline in PerPolyline mode, and for
      // each change of style otherwise.
      const std::size_t b = polylines == 0 || mode == BatchMode::PerPolyline || !(style == last) ? 1 : 0;
      const std::size_t s = n > 1 ? n - 1 : 0;
      // The first polyline that does not fit ends the sizing, and smaller ones after it are not
      // taken, so the copy is always a prefix.
      if (points + n > kMaxVertices || CopyBytes(points + n, segments + s, polylines + 1, batches + b) > maxBytes) {
        full = true;
        break;
      }
      last = style;
      ++polylines;
      points += n;
      segments += s;
      batches += b;
    }
    if (full) break;
  }
  m_whole = !full;
  styleIds.reserve(polylines);
  firsts.reserve(polylines);
  counts.reserve(polylines);
  indexStarts.reserve(polylines);
  // resize, not reserve, because the copy writes through raw pointers; the floats beyond the three
  // coordinates of each vertex stay zero.
  vertices.resize(points * kFloatsPerVertex);
  indices.resize(segments * 2);

  float* v = vertices.data();
  std::uint32_t* ix = indices.data();
  std::size_t vertex = 0, index = 0;
  // Both bounds start at 0, so the box always takes in the origin and an empty copy gives a zero
  // box.
  double lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
  for (const quillet::CPathList& list : groups) {
    // The copy stops once the counted number of polylines is in.
    if (styleIds.size() == polylines) break;
    for (const quillet::CPathPolyline* pl : list) {
      if (styleIds.size() == polylines) break;
      if (!pl || pl->PointCount() < 0) continue;
      std::size_t n = static_cast<std::size_t>(pl->PointCount());
      styleIds.push_back(StyleId(StyleOf(pl->Style())));
      firsts.push_back(static_cast<std::int32_t>(vertex));
      counts.push_back(static_cast<std::int32_t>(n));
      indexStarts.push_back(static_cast<std::uint32_t>(index));
      const quillet::CPoint3d* p = pl->Points();
      for (std::size_t i = 0; i < n; ++i) {
        const double c[3] = {p[i].x, p[i].y, p[i].z};
        for (int k = 0; k < 3; ++k) {
          // A non-finite coordinate is still written to the vertex array; only the box leaves it
          // out.
          if (!std::isfinite(c[k])) continue;  // keeps the box (and the fit) usable
          lo[k] = std::min(lo[k], c[k]);
          hi[k] = std::max(hi[k], c[k]);
        }
        v[0] = static_cast<float>(c[0]);
        v[1] = static_cast<float>(c[1]);
        v[2] = static_cast<float>(c[2]);
        v += kFloatsPerVertex;
      }
      // Each polyline gets its own pairs: one starting at vertex 10 with 3 points gives 10,11 and
      // 11,12, and no pair spans two polylines.
      for (std::size_t i = 1; i < n; ++i) {
        ix[0] = static_cast<std::uint32_t>(vertex + i - 1);
        ix[1] = static_cast<std::uint32_t>(vertex + i);
        ix += 2;
      }
      vertex += n;
      if (n > 1) index += 2 * (n - 1);
    }
  }
  minX = lo[0];
  minY = lo[1];
  minZ = lo[2];
  maxX = hi[0];
  maxY = hi[1];
  maxZ = hi[2];
  // kMaxVertices keeps this count inside int32.
  floatCount = static_cast<std::int32_t>(vertices.size());
  m_vertexCount = points;
  m_indexCount = indices.size();
  DeriveBatches();
}

std::uint16_t CRenderData::StyleId(const PolylineStyle& style) {
  // Paths use a handful of styles; the last one found is the likely next.
  if (!styleIds.empty() && palette[styleIds.back()] == style) return styleIds.back();
  for (std::size_t i = 0; i < palette.size(); ++i)
    if (palette[i] == style) return static_cast<std::uint16_t>(i);
  if (palette.size() == 0xFFFF) return 0;  // beyond 65535 styles the first one stands in
  palette.push_back(style);
  return static_cast<std::uint16_t>(palette.size() - 1);
}

void CRenderData::ReleaseHostArrays() {
  // Swapping with an empty vector frees the storage, which clear would keep. The counts and
  // batches stay.
  std::vector<float>().swap(vertices);
  std::vector<std::uint32_t>().swap(indices);
}

// Capacities are counted, not sizes, since that is the memory held.
std::size_t CRenderData::HeldBytes() const {
  return vertices.capacity() * sizeof(float) + indices.capacity() * sizeof(std::uint32_t) +
         palette.capacity() * sizeof(PolylineStyle) + styleIds.capacity() * sizeof(std::uint16_t) +
         (firsts.capacity() + counts.capacity()) * sizeof(std::int32_t) +
         indexStarts.capacity() * sizeof(std::uint32_t) + batches.capacity() * sizeof(DrawBatch);
}

bool CRenderData::Restyle(const quillet::PathGroups& groups) {
  // The polylines copied come first in `groups`; a copy that was cut off
  // has fewer than `groups` holds.
  const std::size_t copied = styleIds.size();
  std::size_t i = 0;
  for (const quillet::CPathList& list : groups) {
    for (const quillet::CPathPolyline* pl : list) {
      if (!pl || pl->PointCount() < 0) continue;
      // Running out of copied polylines before the groups end is allowed only for a cut-off copy;
      // a whole copy means the groups grew, so false.
      if (i == copied) return !m_whole && Restyled(groups);
      // A different point count means the geometry changed; false, with the styles left as they
      // were.
      if (pl->PointCount() != counts[i]) return false;
      ++i;
    }
  }
  // Fewer polylines than were copied also gives false.
  return i == copied && Restyled(groups);
}

// Counts are not checked here, so Restyle must be the caller. Styles that are no longer used stay
// in the palette.
bool CRenderData::Restyled(const quillet::PathGroups& groups) {
  std::size_t i = 0;
  for (const quillet::CPathList& list : groups) {
    for (const quillet::CPathPolyline* pl : list) {
      if (i == styleIds.size()) break;
      if (!pl || pl->PointCount() < 0) continue;
      styleIds[i] = StyleId(StyleOf(pl->Style()));
      ++i;
    }
  }
  DeriveBatches();
  return true;
}

void CRenderData::SetBatchMode(BatchMode mode) {
  m_mode = mode;
  DeriveBatches();
}

void CRenderData::DeriveBatches() {
  batches.clear();
  const std::size_t n = styleIds.size();
  std::size_t i = 0;
  // Runs of equal style numbers form a batch unless the mode is PerPolyline. Strips of 2, 2 and 2
  // points give Pairs with 6 vertices. Strips of 2 and 5 points without a stipple give Lines with
  // 2 + 8 = 10 indices.
  while (i < n) {
    std::size_t j = i + 1;
    if (m_mode != BatchMode::PerPolyline) {
      while (j < n && styleIds[j] == styleIds[i]) ++j;
    }
    DrawBatch b;
    b.style = palette[styleIds[i]];
    b.firstPolyline = static_cast<std::uint32_t>(i);
    b.polylineCount = static_cast<std::uint32_t>(j - i);
    std::int32_t maxCount = 0;
    std::int64_t total = 0;
    bool allPairs = true;
    for (std::size_t k = i; k < j; ++k) {
      maxCount = std::max(maxCount, counts[k]);
      total += counts[k];
      allPairs = allPairs && counts[k] == 2;
    }
    const int kind = b.style.kind;
    // A batch with no points, or a kind outside 0 to 9, is marked Skip and still kept in the list.
    if (total == 0 || kind < 0 || kind > kMaxPrimitiveKind) {
      b.draw = BatchDraw::Skip;
    } else if (j - i == 1) {
      b.draw = BatchDraw::Single;
      b.firstVertex = firsts[i];
      b.vertexCount = counts[i];
    } else if (m_mode == BatchMode::Strips || kind != kLineStrip) {
      b.draw = BatchDraw::MultiDraw;
    } else if (allPairs) {
      // Every polyline's points follow the previous polyline's, so a run of
      // two-point strips is one block of segment pairs.
      b.draw = BatchDraw::Pairs;
      b.firstVertex = firsts[i];
      b.vertexCount = static_cast<std::int32_t>(total);
    } else if (StipplePattern(b.style.pattern) < 0 || maxCount <= 2) {
      b.draw = BatchDraw::Lines;
      b.firstIndex = indexStarts[i];
      // The last batch runs to the end of the index array.
      std::size_t end = (j < n) ? indexStarts[j] : m_indexCount;
      b.indexCount = static_cast<std::uint32_t>(end - indexStarts[i]);
    } else {
      b.draw = BatchDraw::MultiDraw;
    }
    batches.push_back(b);
    i = j;
  }
}

}  // namespace ravik
