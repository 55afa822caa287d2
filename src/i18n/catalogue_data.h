#pragma once

#include "i18n/app_locale.h"

#include <QByteArray>

#include <cstddef>

// The compiled form of the catalogue sources, one table per language. Templates are
// split when the program is built, so a value put into a text is never scanned for
// placeholders again.
namespace zarvelo::i18n::data {

// A literal piece (param < 0) or the place of the parameter with that index.
struct Segment
{
    const char16_t *text;
    int length;
    int param;
};

// One written form: a run of segments; an absent form has no segments.
struct Form
{
    const Segment *segments;
    int count;
};

// One key: plain and parameterised texts (and the device-type list) fill only the
// last slot, the other form; a plural key fills the slots of its written forms, in the
// order zero, one, two, few, many, other.
struct Message
{
    Form forms[6];
};

struct LanguageTable
{
    const Message *messages;
    const char *source;
    std::size_t sourceSize;
};

const LanguageTable &languageTable(AppLocale locale);

} // namespace zarvelo::i18n::data
