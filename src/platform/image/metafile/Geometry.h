#pragma once
// Curves as lines, and shapes cut to the part of the picture that can show
// them: the toolkit's painter draws reliably only near its picture, and a
// record's coordinates may lie anywhere in 32 bits.

#include <QImage>
#include <QPoint>
#include <QPointF>
#include <QRectF>

#include <optional>
#include <vector>

#include "platform/image/metafile/Gdi.h"

namespace image::metafile {

// The segments that draw an ellipse or an arc of these radii (in pixels)
// within a quarter of a pixel, at least min, at most kMaxCurveSegments.
int CurveSegments(double rx, double ry, double sweepRadians, int min = 4);

// Points on the ellipse of centre (cx, cy) and radii rx, ry from angle
// start through sweep (radians, counterclockwise as the y axis points up;
// a negative sweep runs clockwise), both ends included.
void AppendArc(std::vector<QPointF>& out, double cx, double cy, double rx, double ry, double start, double sweep);

// A cubic Bézier from p0 to p3 as lines, p0 left out (it ends the points
// before).
void AppendBezier(std::vector<QPointF>& out, QPointF p0, QPointF p1, QPointF p2, QPointF p3);

// A closed figure cut to the box for filling (Sutherland and Hodgman):
// inside the box it covers what the whole one covers, under either filling
// rule. Empty when nothing of it is inside.
std::vector<QPointF> CutPolygon(const std::vector<QPointF>& points, const QRectF& box);

// A run of lines cut to the box: the runs of it inside, each drawn on its
// own. closed adds the line from the last point back to the first.
std::vector<std::vector<QPointF>> CutPolyline(const std::vector<QPointF>& points, bool closed, const QRectF& box);

// The outlines of the pixels a mask sets (the non-zero bytes of a
// Format_Grayscale8 image whose first pixel is the picture's origin):
// closed figures along the pixels' edges, each with its pixels on its right
// as the rows run down, so that either filling rule fills exactly those
// pixels. Nullopt where they would hold more than maxPoints points.
std::optional<std::vector<Figure>> OutlinesOfMask(const QImage& mask, QPoint origin, size_t maxPoints);

// Whether every point lies inside the box.
bool Inside(const std::vector<QPointF>& points, const QRectF& box);

} // namespace image::metafile
