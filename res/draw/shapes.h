// Shapes and paints that the pictures are built from. All coordinates are
// pixels with y pointing down; angles are degrees clockwise from straight up,
// the way a knob's pointer is read.
#pragma once

#include <vector>

#include "canvas.h"

struct Point {
  double x, y;
};

// The point at distance r from (cx, cy) in the direction of the given angle.
Point polar(double cx, double cy, double r, double degrees);

Shape rect(double x0, double y0, double x1, double y1);
Shape rounded_rect(double x0, double y0, double x1, double y1, double radius);
Shape ellipse(double cx, double cy, double rx, double ry);
Shape circle(double cx, double cy, double r);
Shape ring(double cx, double cy, double r_inner, double r_outer);
Shape polygon(std::vector<Point> points);   // even-odd rule
Shape line(Point a, Point b, double width); // round-capped segment
// A disc with `teeth` rounded notches around its rim, as a knurled knob skirt.
Shape knurled_disc(double cx, double cy, double r, double depth, int teeth);

Shape minus(Shape a, Shape b);     // points of a outside b
Shape intersect(Shape a, Shape b); // points inside both

Paint linear(Point p0, Rgb c0, Point p1, Rgb c1);
Paint radial(Point centre, double r, Rgb inner, Rgb outer);
// Machined metal seen under a light from the upper left: brightness follows
// the direction from the centre, with highlights every `facets` of a turn.
Paint sheen(Point centre, Rgb base, double contrast, int facets);
