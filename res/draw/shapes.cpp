#include "shapes.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

double radians(double degrees) { return degrees * std::numbers::pi / 180.0; }

// Angle of (x, y) seen from the centre, in degrees clockwise from up.
double bearing(double cx, double cy, double x, double y) {
  return std::atan2(x - cx, cy - y) * 180.0 / std::numbers::pi;
}

double distance_to_segment(Point a, Point b, double x, double y) {
  double dx = b.x - a.x, dy = b.y - a.y;
  double length2 = dx * dx + dy * dy;
  double t = length2 > 0 ? ((x - a.x) * dx + (y - a.y) * dy) / length2 : 0.0;
  t = std::clamp(t, 0.0, 1.0);
  double ex = a.x + t * dx - x, ey = a.y + t * dy - y;
  return std::sqrt(ex * ex + ey * ey);
}

} // namespace

Point polar(double cx, double cy, double r, double degrees) {
  return {cx + r * std::sin(radians(degrees)), cy - r * std::cos(radians(degrees))};
}

Shape rect(double x0, double y0, double x1, double y1) {
  return {x0, y0, x1, y1,
          [=](double x, double y) { return x >= x0 && x < x1 && y >= y0 && y < y1; }};
}

Shape rounded_rect(double x0, double y0, double x1, double y1, double radius) {
  return {x0, y0, x1, y1, [=](double x, double y) {
            if (x < x0 || x >= x1 || y < y0 || y >= y1)
              return false;
            double cx = std::clamp(x, x0 + radius, x1 - radius);
            double cy = std::clamp(y, y0 + radius, y1 - radius);
            double dx = x - cx, dy = y - cy;
            return dx * dx + dy * dy <= radius * radius;
          }};
}

Shape ellipse(double cx, double cy, double rx, double ry) {
  return {cx - rx, cy - ry, cx + rx, cy + ry, [=](double x, double y) {
            double dx = (x - cx) / rx, dy = (y - cy) / ry;
            return dx * dx + dy * dy <= 1.0;
          }};
}

Shape circle(double cx, double cy, double r) { return ellipse(cx, cy, r, r); }

Shape ring(double cx, double cy, double r_inner, double r_outer) {
  return minus(circle(cx, cy, r_outer), circle(cx, cy, r_inner));
}

Shape polygon(std::vector<Point> points) {
  double x0 = points[0].x, x1 = x0, y0 = points[0].y, y1 = y0;
  for (const Point &p : points) {
    x0 = std::min(x0, p.x);
    x1 = std::max(x1, p.x);
    y0 = std::min(y0, p.y);
    y1 = std::max(y1, p.y);
  }
  return {x0, y0, x1, y1, [pts = std::move(points)](double x, double y) {
            bool in = false;
            for (std::size_t i = 0, j = pts.size() - 1; i < pts.size(); j = i++) {
              const Point &a = pts[i], &b = pts[j];
              if ((a.y > y) != (b.y > y) && x < (b.x - a.x) * (y - a.y) / (b.y - a.y) + a.x)
                in = !in;
            }
            return in;
          }};
}

Shape line(Point a, Point b, double width) {
  double h = width / 2;
  return {std::min(a.x, b.x) - h, std::min(a.y, b.y) - h, std::max(a.x, b.x) + h,
          std::max(a.y, b.y) + h,
          [=](double x, double y) { return distance_to_segment(a, b, x, y) <= h; }};
}

Shape knurled_disc(double cx, double cy, double r, double depth, int teeth) {
  return {cx - r, cy - r, cx + r, cy + r, [=](double x, double y) {
            double dx = x - cx, dy = y - cy;
            double d = std::sqrt(dx * dx + dy * dy);
            if (d > r)
              return false;
            double wave = 0.5 + 0.5 * std::cos(radians(bearing(cx, cy, x, y) * teeth));
            return d <= r - depth * wave * wave;
          }};
}

Shape minus(Shape a, Shape b) {
  return {a.x0, a.y0, a.x1, a.y1,
          [a, b](double x, double y) { return a.inside(x, y) && !b.inside(x, y); }};
}

Shape intersect(Shape a, Shape b) {
  return {std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1),
          [a, b](double x, double y) { return a.inside(x, y) && b.inside(x, y); }};
}

Paint linear(Point p0, Rgb c0, Point p1, Rgb c1) {
  double dx = p1.x - p0.x, dy = p1.y - p0.y;
  double length2 = dx * dx + dy * dy;
  return [=](double x, double y) {
    double t = ((x - p0.x) * dx + (y - p0.y) * dy) / length2;
    return mix(c0, c1, std::clamp(t, 0.0, 1.0));
  };
}

Paint radial(Point centre, double r, Rgb inner, Rgb outer) {
  return [=](double x, double y) {
    double d = std::hypot(x - centre.x, y - centre.y) / r;
    return mix(inner, outer, std::clamp(d, 0.0, 1.0));
  };
}

Paint sheen(Point centre, Rgb base, double contrast, int facets) {
  return [=](double x, double y) {
    double a = radians(bearing(centre.x, centre.y, x, y) + 45.0);
    double light = 0.5 * std::cos(a) + 0.5 * std::pow(std::cos(facets * a), 2.0) * std::cos(a);
    return scale(base, 1.0 + contrast * light);
  };
}
