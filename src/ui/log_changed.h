#pragma once
// What the window says wherever it refuses a stretch of a log that changed on disk after it was
// read, instead of showing another file's data as this one's.
#include <QString>

namespace darvelon::ui {

inline const QString kLogChangedText =
    QStringLiteral("Файл лога изменился на диске после чтения: изменённый участок не показывается");
inline const QString kPartialOpenText = QStringLiteral("Открытие отменено: на графике только прочитанная часть лога");

}  // namespace darvelon::ui
