#pragma once
// Qt's own texts in Russian whatever the desktop's language: Qt's Russian translations first,
// then the few texts they leave in English, and the file dialog's sizes, dates and types, which
// Qt writes in the system's locale.
#include <QIdentityProxyModel>
#include <QLocale>
#include <QTranslator>

namespace darvelon::ui {

// The texts Qt's Russian catalogue lacks (the file dialog's "Folder", the buttons' "OK").
// Installed after it, so it is asked first and passes on everything else.
class MissingRussianTexts final : public QTranslator {
public:
    using QTranslator::QTranslator;
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* sourceText, const char* disambiguation = nullptr,
                      int n = -1) const override;
};

// Loads Qt's Russian catalogue (beside the program first, where the Windows package puts it,
// then where Qt was installed) and the texts it lacks, for the application's lifetime.
void installRussianQtTexts();

// Over a file dialog's file system model: sizes, dates and types in Russian.
class RussianFileColumns final : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    QLocale m_russian{QLocale::Russian, QLocale::Russia};
};

}  // namespace darvelon::ui
