#pragma once

#include <QStringList>

namespace vizeru {

// The built-in formats of the scan page, in the order of their chips.
inline const QStringList modernFormats{
    QStringLiteral(".mp4"), QStringLiteral(".mov"),  QStringLiteral(".mkv"), QStringLiteral(".ts"),
    QStringLiteral(".mts"), QStringLiteral(".m2ts"), QStringLiteral(".avi"),
};
inline const QStringList outdatedFormats{
    QStringLiteral(".wmv"), QStringLiteral(".flv"),  QStringLiteral(".webm"), QStringLiteral(".m4v"),
    QStringLiteral(".mpg"), QStringLiteral(".mpeg"), QStringLiteral(".3gp"),  QStringLiteral(".f4v"),
    QStringLiteral(".vob"), QStringLiteral(".rmvb"), QStringLiteral(".rm"),
};

// modernFormats followed by outdatedFormats: all 18.
inline QStringList allBuiltInFormats()
{
    return modernFormats + outdatedFormats;
}

// The custom extensions of the page's text: split at ",", trimmed, lower-cased, empty pieces
// dropped, a "." put in front where missing. None while the check box is off.
QStringList customExtensions(bool enabled, const QString& text);

// The selected set followed by the custom extensions it does not hold yet.
QStringList scanExtensions(const QStringList& selected, const QStringList& custom);

} // namespace vizeru
