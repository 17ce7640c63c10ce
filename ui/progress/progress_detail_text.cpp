#include "ui/progress/progress_detail_text.h"

#include <QStringList>
#include <algorithm>

#include "engine/progress_rate.h"

namespace qtxfs::ui {

namespace {

QString Text(const std::string& text) { return QString::fromStdString(text); }

// Whole percents, rounded down so 100 % means done; no overflow for any size.
std::uint64_t Percent(std::uint64_t done, std::uint64_t total) {
    const long double share = static_cast<long double>(std::min(done, total)) / static_cast<long double>(total);
    return std::min<std::uint64_t>(100, static_cast<std::uint64_t>(share * 100.0L));
}

}  // namespace

QString ProgressDetailText(const ProgressDetail& detail, std::optional<double> bytesPerSecond,
                           std::optional<std::uint64_t> secondsLeft) {
    QStringList pieces;
    if (detail.bytesTotal > 0) {
        pieces << QStringLiteral("%1 %").arg(Percent(detail.bytesDone, detail.bytesTotal));
        pieces << QStringLiteral("%1 of %2")
                      .arg(Text(ShortByteText(detail.bytesDone)), Text(ShortByteText(detail.bytesTotal)));
    } else {
        pieces << Text(ShortByteText(detail.bytesDone));
    }
    if (detail.parts > 0 && detail.part > 0)
        pieces << QStringLiteral("part %1 of %2").arg(detail.part).arg(detail.parts);
    else if (detail.part > 0)
        pieces << QStringLiteral("part %1").arg(detail.part);
    if (bytesPerSecond) pieces << Text(RateText(*bytesPerSecond));
    if (secondsLeft && detail.bytesTotal > 0 && detail.bytesDone < detail.bytesTotal)
        pieces << QStringLiteral("%1 left").arg(Text(ClockText(*secondsLeft)));
    return pieces.join(QStringLiteral(", "));
}

}  // namespace qtxfs::ui
