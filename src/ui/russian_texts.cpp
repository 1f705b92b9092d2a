/*
 * Supplies Russian for Qt's own texts: the qtbase_ru translator when one loads, a fallback
 * translator for a few strings matched by exact context and source, and a proxy model that writes
 * the file dialog's size, type and date columns through the m_russian locale. Folders keep the
 * source model's size and type text.
 */
#include "ui/russian_texts.h"

#include <QApplication>
#include <QFileSystemModel>
#include <QLibraryInfo>
#include <cstring>

namespace darvelon::ui {

QString MissingRussianTexts::translate(const char* context, const char* sourceText, const char*, int) const {
    struct Text {
        const char* context;
        const char* source;
        const char16_t* russian;
    };
    // As Windows itself writes them in Russian.
    static constexpr Text kTexts[] = {
        {"QPlatformTheme", "OK", u"ОК"},
        {"QAbstractFileIconProvider", "Folder", u"Папка с файлами"},
        {"QAbstractFileIconProvider", "File Folder", u"Папка с файлами"},
        {"QAbstractFileIconProvider", "Drive", u"Диск"},
        {"QAbstractFileIconProvider", "Shortcut", u"Ярлык"},
        {"QAbstractFileIconProvider", "Unknown", u"Неизвестно"},
    };
    // A linear scan of six entries. An empty result tells Qt that this translator has no text, so
    // it goes on to the other installed translators.
    for (const Text& t : kTexts) {
        if (std::strcmp(context, t.context) == 0 && std::strcmp(sourceText, t.source) == 0)
            return QString::fromUtf16(t.russian);
    }
    return {};
}

void installRussianQtTexts() {
    // Static, so the translator outlives this call as long as it stays installed.
    static QTranslator qtTexts;
    // The application's own translations folder is tried before Qt's, and the first folder that
    // loads wins.
    for (const QString& folder : {QApplication::applicationDirPath() + QStringLiteral("/translations"),
                                  QLibraryInfo::path(QLibraryInfo::TranslationsPath)}) {
        if (qtTexts.load(QStringLiteral("qtbase_ru"), folder)) {
            QApplication::installTranslator(&qtTexts);
            break;
        }
    }
    static MissingRussianTexts missing;
    // Installed last, so Qt asks it first; a text it lacks passes on to qtbase_ru.
    QApplication::installTranslator(&missing);
}

QVariant RussianFileColumns::data(const QModelIndex& index, int role) const {
    const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
    // Other roles, other source models and invalid indexes pass through unchanged.
    if (role != Qt::DisplayRole || !files || !index.isValid()) return QIdentityProxyModel::data(index, role);
    const QModelIndex source = mapToSource(index);
    enum Column { kName, kSize, kType, kDate };
    switch (index.column()) {
    case kSize:
        // Folders fall through to the source model's own text.
        if (files->isDir(source)) break;
        return m_russian.formattedDataSize(files->size(source));
    case kType:
        // The file's own type would come from the system's MIME catalogue in its language.
        if (files->isDir(source)) break;
        // For example, "report.csv" shows as Файл "CSV", and a name with no suffix shows as Файл.
        return files->fileInfo(source).suffix().isEmpty()
                   ? QStringLiteral("Файл")
                   : QStringLiteral("Файл \"%1\"").arg(files->fileInfo(source).suffix().toUpper());
    case kDate: return m_russian.toString(files->lastModified(source), QLocale::ShortFormat);
    default: break;
    }
    return QIdentityProxyModel::data(index, role);
}

}  // namespace darvelon::ui
