/*
 * SigmfProblems walks the document from the top and gathers messages in one list, carrying on
 * after a fault so that one call can report several. Only a document that is not an object ends it
 * early. The declared namespaces are collected first, because CheckKeys tests key prefixes against
 * that set, both for the global object and, through CheckSegments, for captures and annotations.
 */
#pragma once
// Checks SigMF metadata against the rules of SigMF 1.2, which
// asks for: a top-level object with "global", "captures" and "annotations"; a global
// "core:datatype" of the form SigMF allows and a "core:version"; every
// capture and annotation an object with a whole, non-negative "core:sample_start",
// captures in order of it; keys of the form "namespace:name", and every namespace
// other than "core" declared in "core:extensions". Returns what is wrong, one line
// each; empty when nothing is.

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

namespace lyr::test {

inline bool IsSampleIndex(const QJsonValue& value)
{
    // toInteger() falls back to 0 for a number with a fraction, so 1.5 compares unequal and fails,
    // while 0 and 3.0 pass.
    return value.isDouble() && value.toDouble() >= 0 && value.toDouble() == static_cast<double>(value.toInteger());
}

inline void CheckKeys(const QJsonObject& object, const QString& where, const QSet<QString>& namespaces,
                      QStringList& problems)
{
    // Exactly one colon is allowed: "core:version" yields the namespace "core", while "version"
    // and "a:b:c" do not match.
    static const QRegularExpression kKey(QStringLiteral("^([A-Za-z0-9_]+):[A-Za-z0-9_]+$"));
    for (auto it = object.begin(); it != object.end(); ++it) {
        const QRegularExpressionMatch match = kKey.match(it.key());
        if (!match.hasMatch())
            problems << where + QStringLiteral(": key '%1' is not namespace:name").arg(it.key());
        else if (!namespaces.contains(match.captured(1)))
            problems << where + QStringLiteral(": namespace '%1' is not declared").arg(match.captured(1));
    }
}

inline void CheckSegments(const QJsonValue& member, const QString& name, const QSet<QString>& namespaces,
                          QStringList& problems)
{
    // An absent member arrives here as an undefined value, so it is reported both as missing and
    // as not an array.
    if (!member.isArray()) {
        problems << name + QStringLiteral(" is not an array");
        return;
    }
    // Starts below every valid index, so a first capture at sample 0 counts as in order.
    double previous = -1;
    const QJsonArray segments = member.toArray();
    for (qsizetype i = 0; i < segments.size(); ++i) {
        const QString where = QStringLiteral("%1[%2]").arg(name).arg(i);
        const QJsonObject segment = segments.at(i).toObject();
        const QJsonValue start = segment.value(QStringLiteral("core:sample_start"));
        // A segment without a usable start is skipped whole: its keys go unchecked and `previous`
        // keeps the last valid start.
        if (!segments.at(i).isObject() || !IsSampleIndex(start)) {
            problems << where + QStringLiteral(" has no whole, non-negative core:sample_start");
            continue;
        }
        // Captures must strictly increase, so a repeated start is reported too; annotations may
        // come in whatever order.
        if (name == u"captures" && start.toDouble() <= previous)
            problems << where + QStringLiteral(" is out of order");
        // Moves on even after a fault: starts 0, 100, 50, 60 report only the 50.
        previous = start.toDouble();
        CheckKeys(segment, where, namespaces, problems);
    }
}

inline QStringList SigmfProblems(const QJsonDocument& document)
{
    QStringList problems;
    if (!document.isObject())
        return {QStringLiteral("the metadata is not a JSON object")};
    const QJsonObject meta = document.object();
    for (const char* member : {"global", "captures", "annotations"}) {
        if (!meta.contains(QLatin1String(member)))
            problems << QStringLiteral("no '%1'").arg(QLatin1String(member));
    }
    // Without a "global" object this is empty, so datatype and version are reported as well.
    const QJsonObject global = meta.value(QStringLiteral("global")).toObject();
    // Types wider than 8 bits need a byte order and 8-bit ones take none: "ci16_le" and "ru8"
    // pass, "ci16" and "cu8_le" fail.
    static const QRegularExpression kDatatype(
        QStringLiteral("^(c|r)((f32|f64|i32|i16|u32|u16)(_le|_be)|i8|u8)$"));
    if (!kDatatype.match(global.value(QStringLiteral("core:datatype")).toString()).hasMatch())
        problems << QStringLiteral("core:datatype is missing or not of the allowed form");
    if (global.value(QStringLiteral("core:version")).toString() != u"1.2.0")
        problems << QStringLiteral("core:version is not \"1.2.0\"");
    // The rate may be absent, but a value that is not a number reads as 0 and is reported.
    const QJsonValue rate = global.value(QStringLiteral("core:sample_rate"));
    if (!rate.isUndefined() && !(rate.toDouble() > 0))
        problems << QStringLiteral("core:sample_rate is not a positive number");
    QSet<QString> namespaces{QStringLiteral("core")};
    for (const QJsonValue& extension : global.value(QStringLiteral("core:extensions")).toArray()) {
        const QJsonObject declared = extension.toObject();
        if (!declared.value(QStringLiteral("name")).isString() || !declared.value(QStringLiteral("version")).isString() ||
            !declared.value(QStringLiteral("optional")).isBool())
            problems << QStringLiteral("an extension lacks name, version or optional");
        // Added even when the entry is incomplete, so keys using that name do not raise a second
        // message.
        namespaces.insert(declared.value(QStringLiteral("name")).toString());
    }
    CheckKeys(global, QStringLiteral("global"), namespaces, problems);
    CheckSegments(meta.value(QStringLiteral("captures")), QStringLiteral("captures"), namespaces, problems);
    CheckSegments(meta.value(QStringLiteral("annotations")), QStringLiteral("annotations"), namespaces, problems);
    return problems;
}

}  // namespace lyr::test
