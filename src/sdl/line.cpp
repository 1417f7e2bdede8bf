#include "screen.h"

// Integer-only Bresenham. The error term is raised before the pixel is plotted
// and the minor coordinate steps on err >= 0, so a half-way position rounds
// toward the end point.
void CScreen::DrawLine(int x0, int y0, int x1, int y1, CColor color) {
    const int dx = x1 - x0, dy = y1 - y0;
    const int sx = (dx > 0) - (dx < 0), sy = (dy > 0) - (dy < 0);
    const int adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;

    if (ady == 0) {
        // A zero-length line draws nothing, not even its one point.
        if (adx == 0) return;
        for (int x = x0;; x += sx) {
            SetPixel(x, y0, color);
            if (x == x1) return;
        }
    }
    if (adx == 0) {
        for (int y = y0;; y += sy) {
            SetPixel(x0, y, color);
            if (y == y1) return;
        }
    }
    if (adx < ady) {
        int err = -ady;
        for (int y = y0, x = x0;; y += sy) {
            err += 2 * adx;
            SetPixel(x, y, color);
            if (y == y1) return;
            if (err >= 0) {
                x += sx;
                err -= 2 * ady;
            }
        }
    }
    int err = -adx;
    for (int x = x0, y = y0;; x += sx) {
        err += 2 * ady;
        SetPixel(x, y, color);
        if (x == x1) return;
        if (err >= 0) {
            y += sy;
            err -= 2 * adx;
        }
    }
}
