/*
 * Maps Word's paper-size numbers to the page's width and height in points, filling both outputs
 * and returning true for the five sizes it knows.
 */
#include "word/WordModel.h"

namespace word
{

bool paperSizePoints(int paperSize, double *width, double *height)
{
    // Word's paper numbers; sizes in points (1/72 inch).
    switch (paperSize) {
    case PaperLetter:
        *width = 612;
        *height = 792;
        return true;
    case PaperLegal:
        *width = 612;
        *height = 1008;
        return true;
    case PaperA3:
        *width = 841.9;
        *height = 1190.55;
        return true;
    case PaperA4:
        *width = 595.3;
        *height = 841.9;
        return true;
    case PaperA5:
        *width = 419.55;
        *height = 595.3;
        return true;
    // Any other number writes neither output and returns false, so whatever the caller set
    // beforehand stays, such as the zeros in Document::textWidth.
    default:
        return false;
    }
}

} // namespace word
