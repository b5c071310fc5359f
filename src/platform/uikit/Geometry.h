/*
 * Plain value types for points, sizes, rectangles and edge insets, with member-wise equality and
 * stream output for the point and rectangle. A rectangle keeps its size as given, even a negative
 * one. Its min and max accessors work out the real edges from origin and size, and contains tests
 * against those edges. isEmpty, however, looks only at the signs of the size.
 */
#pragma once

#include <algorithm>
#include <ostream>

namespace platform::uikit {

// Constructors, not aggregates: clang before 16 has no parenthesised aggregate
// initialisation, and callers write both CGPoint(x, y) and CGPoint{x, y}.
struct CGPoint {
    double x = 0, y = 0;
    constexpr CGPoint() = default;
    constexpr CGPoint(double px, double py) : x(px), y(py) {}
    bool operator==(const CGPoint&) const = default;
    CGPoint operator+(CGPoint o) const { return {x + o.x, y + o.y}; }
    CGPoint operator-(CGPoint o) const { return {x - o.x, y - o.y}; }
};

inline const CGPoint CGPointZero{};

struct CGSize {
    double width = 0, height = 0;
    constexpr CGSize() = default;
    constexpr CGSize(double w, double h) : width(w), height(h) {}
    bool operator==(const CGSize&) const = default;
};

struct CGRect {
    CGPoint origin;
    CGSize size;

    CGRect() = default;
    CGRect(double x, double y, double width, double height) : origin{x, y}, size{width, height} {}
    CGRect(CGPoint o, CGSize s) : origin(o), size(s) {}

    double x() const { return origin.x; }
    double y() const { return origin.y; }
    double width() const { return size.width; }
    double height() const { return size.height; }
    // Negative sizes are allowed: x 10 with width -4 gives minX 6 and maxX 10.
    double minX() const { return std::min(origin.x, origin.x + size.width); }
    double maxX() const { return std::max(origin.x, origin.x + size.width); }
    double minY() const { return std::min(origin.y, origin.y + size.height); }
    double maxY() const { return std::max(origin.y, origin.y + size.height); }
    // Unlike minX/maxX, this uses the signed size, so a rectangle with a negative width counts as
    // empty.
    bool isEmpty() const { return size.width <= 0 || size.height <= 0; }
    bool contains(CGPoint p) const {
        // The test is half-open: rectangle (0, 0, 10, 10) contains (0, 0) but not (10, 5). A
        // zero-width rectangle contains no point.
        return p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY();
    }
    bool operator==(const CGRect&) const = default;
};

inline const CGRect CGRectZero{};

struct UIEdgeInsets {
    double top = 0, left = 0, bottom = 0, right = 0;
    constexpr UIEdgeInsets() = default;
    constexpr UIEdgeInsets(double t, double l, double b, double r) : top(t), left(l), bottom(b), right(r) {}
    bool operator==(const UIEdgeInsets&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const CGPoint& p) {
    return out << "{" << p.x << ", " << p.y << "}";
}

inline std::ostream& operator<<(std::ostream& out, const CGRect& r) {
    // The output is written as {{x, y}, {width, height}}.
    return out << "{{" << r.origin.x << ", " << r.origin.y << "}, {" << r.size.width << ", "
               << r.size.height << "}}";
}

}  // namespace platform::uikit
