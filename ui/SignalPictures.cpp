/*
 * Paints both pictures straight onto the caller's Canvas; the crossed placeholder leaves its own
 * brush and pen set.
 */
#include "ui/SignalPictures.h"

void DrawNoSignal(Canvas& canvas) {
    canvas.SetBrushColor(clGray);
    canvas.SetBrushStyle(BrushStyle::bsSolid);
    const CanvasRect r = canvas.ClipRect();
    canvas.FillRect(r);
    canvas.SetPenWidth(1);
    canvas.SetPenStyle(PenStyle::psSolid);
    canvas.SetPenColor(clWhite);
    canvas.MoveTo(r.left, r.top);
    canvas.LineTo(r.right, r.bottom);
    canvas.MoveTo(r.right, r.top);
    canvas.LineTo(r.left, r.bottom);
}

void DrawTitle(Canvas& canvas, std::int32_t width, const std::string& title) {
    // A title wider than width gets a negative x and loses its beginning.
    canvas.TextOut(width - canvas.TextWidth(title) - 2, 2, title);
}
