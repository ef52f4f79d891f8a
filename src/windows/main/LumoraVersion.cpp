/*
 * Finds the first "-r<digits> |" in a text with PCRE2, in either letter case, and cuts the hyphen
 * and the bar off; the PCRE2 objects are created and freed within the one call.
 */
#include "windows/main/LumoraVersion.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <QByteArray>

QString LumoraVersion::GetLumoraVersion(const QString& text) {
    if (text.isEmpty())
        return {};
    QString flat = text;
    // Only line feeds are taken out, which joins a tag broken across two lines.
    flat.remove(u'\n');
    const QByteArray subject = flat.toUtf8();

    int errorCode = 0;
    PCRE2_SIZE errorOffset = 0;
    pcre2_compile_context* context = pcre2_compile_context_create(nullptr);
    pcre2_set_newline(context, PCRE2_NEWLINE_ANYCRLF);
    static const char kPattern[] = "-r\\d+ \\|";
    pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(kPattern), PCRE2_ZERO_TERMINATED,
                                     PCRE2_CASELESS | PCRE2_MULTILINE, &errorCode, &errorOffset, context);
    pcre2_compile_context_free(context);
    if (!code)
        return {};
    pcre2_match_data* match = pcre2_match_data_create_from_pattern(code, nullptr);
    QString result;
    const int rc = pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(subject.constData()),
                               static_cast<PCRE2_SIZE>(subject.size()), 0, 0, match, nullptr);
    if (rc > 0) {
        // The offsets count bytes of the UTF-8 subject, so the cut is made there and not in flat.
        // "x-r1234 |" gives 1 and 9; the 8 bytes found then shrink to the 6 of "r1234 ".
        const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(match);
        const QByteArray found =
            subject.mid(static_cast<qsizetype>(ovector[0]), static_cast<qsizetype>(ovector[1] - ovector[0]));
        // Without the hyphen and the bar: the letter r, the digits and the blank.
        result = QString::fromUtf8(found.mid(1, found.size() - 2));
    }
    pcre2_match_data_free(match);
    pcre2_code_free(code);
    return result;
}
