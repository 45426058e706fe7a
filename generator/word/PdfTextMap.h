#pragma once
// The character map of the text in PDF files the page renderer writes. Qt
// maps every embedded glyph back to the first character the font gives it,
// and CJK fonts give the glyph of 一 also to the Kangxi radical ⼀ (U+2F00),
// which comes first: the text of such a file reads back as radicals, and
// "第一页" cannot be found in it. This puts the ideographs back.
#include <QByteArray>
#include <QStringList>

namespace word
{

// The ideograph a radical shares its glyph with in these font families
// (0 when none). Radicals U+2E80 to U+2FDF only.
char16_t ideographForRadical(char16_t radical, const QStringList &families);

// Rewrites, in place, every radical that a ToUnicode map of pdf names as a
// glyph's character with the ideograph it shares the glyph with. The file's
// length and every offset in it stay as they were. Returns how many were
// rewritten.
int mapRadicalsToIdeographs(QByteArray &pdf, const QStringList &families);

} // namespace word
