#include "WidgetPrompts.h"

#include "DialogAwaiter.h"
#include "MaskedField.h"
#include "MessageBar.h"
#include "Navigator.h"

#include <QCloseEvent>
#include <QDialog>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QProgressDialog>
#include <QPushButton>
#include <QVBoxLayout>

namespace selvarin::ui {

namespace {

// Rejects its dialog when the window under it is clicked: a click outside means no.
class OutsideClick final : public QObject {
public:
    explicit OutsideClick(QDialog* dialog)
        : QObject(dialog)
        , m_dialog(dialog) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonPress && m_dialog->isVisible()) {
            auto* widget = qobject_cast<QWidget*>(watched);
            if (widget != nullptr && widget->window() != m_dialog &&
                !m_dialog->isAncestorOf(widget)) {
                m_dialog->reject();
                return true;
            }
        }
        return false;
    }

private:
    QDialog* m_dialog;
};

// Work that has started cannot be waved away: no cancel button, and neither Escape nor the
// window's close button closes it; the flow does.
class FixedProgressDialog final : public QProgressDialog {
public:
    using QProgressDialog::QProgressDialog;
    void reject() override {}

protected:
    void closeEvent(QCloseEvent* event) override { event->ignore(); }
};

QDialog* newDialog(Navigator* navigator, const QString& name, const QString& title) {
    auto* dialog = new QDialog(navigator);
    dialog->setObjectName(name);
    dialog->setWindowTitle(title);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    navigator->track(dialog);
    return dialog;
}

} // namespace

WidgetPrompts::WidgetPrompts(Navigator* navigator, MessageBar* messageBar)
    : m_navigator(navigator)
    , m_messageBar(messageBar) {}

WidgetPrompts::~WidgetPrompts() {
    closeProgress();
}

QCoro::Task<bool> WidgetPrompts::askYesNo(QString title, QString text, QString yes, QString no) {
    if (!m_navigator) {
        co_return false;
    }
    QDialog* dialog = newDialog(m_navigator, QStringLiteral("yesNoDialog"), title);
    auto* layout = new QVBoxLayout(dialog);
    auto* message = new QLabel(text);
    message->setObjectName(QStringLiteral("message"));
    message->setWordWrap(true);
    layout->addWidget(message);
    auto* buttons = new QHBoxLayout;
    auto* noButton = new QPushButton(no);
    noButton->setObjectName(QStringLiteral("noButton"));
    auto* yesButton = new QPushButton(yes);
    yesButton->setObjectName(QStringLiteral("yesButton"));
    QObject::connect(noButton, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(yesButton, &QPushButton::clicked, dialog, &QDialog::accept);
    buttons->addStretch();
    buttons->addWidget(noButton);
    buttons->addWidget(yesButton);
    layout->addLayout(buttons);
    auto* outside = new OutsideClick(dialog);
    m_navigator->window()->installEventFilter(outside);
    for (QWidget* child : m_navigator->window()->findChildren<QWidget*>()) {
        if (!dialog->isAncestorOf(child) && child != dialog) {
            child->installEventFilter(outside);
        }
    }
    co_return co_await openAndAwait(dialog) == QDialog::Accepted;
}

QCoro::Task<std::optional<QString>> WidgetPrompts::askKey(QString title, QString label) {
    if (!m_navigator) {
        co_return std::nullopt;
    }
    QDialog* dialog = newDialog(m_navigator, QStringLiteral("keyDialog"), title);
    auto* layout = new QVBoxLayout(dialog);
    layout->addWidget(new QLabel(label));
    QLineEdit* field = makeMaskedField(QStringLiteral("keyField"));
    layout->addWidget(field);
    auto* buttons = new QHBoxLayout;
    auto* cancel = new QPushButton(QStringLiteral("Cancel"));
    auto* ok = new QPushButton(QStringLiteral("OK"));
    ok->setObjectName(QStringLiteral("okButton"));
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    QObject::connect(field, &QLineEdit::returnPressed, dialog, &QDialog::accept);
    buttons->addStretch();
    buttons->addWidget(cancel);
    buttons->addWidget(ok);
    layout->addLayout(buttons);
    // Read before the dialog is gone: it deletes itself when it closes.
    QString key;
    QObject::connect(dialog, &QDialog::accepted, dialog, [&key, field] { key = field->text(); });
    if (co_await openAndAwait(dialog) != QDialog::Accepted) {
        co_return std::nullopt;
    }
    co_return key;
}

QCoro::Task<QStringList> WidgetPrompts::pickFiles(QString title, QString filter) {
    if (!m_navigator) {
        co_return QStringList{};
    }
    auto* dialog = new QFileDialog(m_navigator, title, QString(), filter);
    dialog->setObjectName(QStringLiteral("filePicker"));
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    m_navigator->track(dialog);
    QStringList files;
    QObject::connect(dialog, &QFileDialog::filesSelected, dialog,
                     [&files](const QStringList& selected) { files = selected; });
    co_await openAndAwait(dialog);
    co_return files;
}

QCoro::Task<QString> WidgetPrompts::pickFolder(QString title) {
    if (!m_navigator) {
        co_return QString{};
    }
    auto* dialog = new QFileDialog(m_navigator, title);
    dialog->setObjectName(QStringLiteral("folderPicker"));
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    m_navigator->track(dialog);
    QString folder;
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog,
                     [&folder](const QString& selected) { folder = selected; });
    co_await openAndAwait(dialog);
    co_return folder;
}

QCoro::Task<void> WidgetPrompts::showInformation(QString title, QString text) {
    if (!m_navigator) {
        co_return;
    }
    auto* box =
        new QMessageBox(QMessageBox::Information, title, text, QMessageBox::Ok, m_navigator);
    box->setObjectName(QStringLiteral("informationDialog"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    m_navigator->track(box);
    co_await openAndAwait(box);
}

void WidgetPrompts::showMessage(QString text) {
    if (m_messageBar) {
        m_messageBar->showMessage(text);
    }
}

void WidgetPrompts::showProgress(QString title, QString text, double fraction) {
    if (!m_navigator) {
        return;
    }
    if (!m_progress) {
        m_progress = new FixedProgressDialog(m_navigator);
        m_progress->setObjectName(QStringLiteral("progressDialog"));
        m_progress->setCancelButton(nullptr);
        m_progress->setWindowFlags(m_progress->windowFlags() & ~Qt::WindowCloseButtonHint);
        m_progress->setRange(0, 1000);
        m_progress->setMinimumDuration(0);
        m_progress->setAutoClose(false);
        m_progress->setAutoReset(false);
        m_progress->setWindowModality(Qt::WindowModal);
        m_navigator->track(m_progress);
    }
    m_progress->setWindowTitle(title);
    m_progress->setLabelText(text);
    m_progress->setValue(static_cast<int>(std::clamp(fraction, 0.0, 1.0) * 1000));
    m_progress->show();
}

void WidgetPrompts::closeProgress() {
    if (m_progress) {
        m_progress->hide();
        m_progress->deleteLater();
        m_progress = nullptr;
    }
}

QCoro::Task<std::optional<QString>>
WidgetPrompts::askRequiredKey(QString title, QString text, QString label, QString acceptButton) {
    if (!m_navigator) {
        co_return std::nullopt;
    }
    QDialog* dialog = newDialog(m_navigator, QStringLiteral("requiredKeyDialog"), title);
    auto* layout = new QVBoxLayout(dialog);
    auto* message = new QLabel(text);
    message->setObjectName(QStringLiteral("message"));
    message->setWordWrap(true);
    layout->addWidget(message);
    auto* fieldLabel = new QLabel(label);
    layout->addWidget(fieldLabel);
    QLineEdit* field = makeMaskedField(QStringLiteral("keyField"));
    fieldLabel->setBuddy(field);
    layout->addWidget(field);
    auto* error = new QLabel(QStringLiteral("Key cannot be empty"));
    error->setObjectName(QStringLiteral("keyError"));
    error->setStyleSheet(QStringLiteral("color: #e53935;"));
    error->hide();
    layout->addWidget(error);
    auto* buttons = new QHBoxLayout;
    auto* cancel = new QPushButton(QStringLiteral("Cancel"));
    cancel->setObjectName(QStringLiteral("cancelButton"));
    auto* accept = new QPushButton(acceptButton);
    accept->setObjectName(QStringLiteral("acceptButton"));
    accept->setDefault(true);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    const auto tryAccept = [dialog, field, error] {
        if (field->text().isEmpty()) {
            error->show();
            return;
        }
        dialog->accept();
    };
    QObject::connect(accept, &QPushButton::clicked, dialog, tryAccept);
    QObject::connect(field, &QLineEdit::returnPressed, dialog, tryAccept);
    QObject::connect(field, &QLineEdit::textChanged, error, &QLabel::hide);
    buttons->addStretch();
    buttons->addWidget(cancel);
    buttons->addWidget(accept);
    layout->addLayout(buttons);
    // Read before the dialog is gone: it deletes itself when it closes.
    QString key;
    QObject::connect(dialog, &QDialog::accepted, dialog, [&key, field] { key = field->text(); });
    if (co_await openAndAwait(dialog) != QDialog::Accepted) {
        co_return std::nullopt;
    }
    co_return key;
}

QCoro::Task<QString> WidgetPrompts::pickFile(QString title, QString filter) {
    if (!m_navigator) {
        co_return QString{};
    }
    auto* dialog = new QFileDialog(m_navigator, title, QString(), filter);
    dialog->setObjectName(QStringLiteral("singleFilePicker"));
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    m_navigator->track(dialog);
    QString file;
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog,
                     [&file](const QString& selected) { file = selected; });
    co_await openAndAwait(dialog);
    co_return file;
}

QCoro::Task<QString> WidgetPrompts::pickSaveFile(QString title, QString suggestedName) {
    if (!m_navigator) {
        co_return QString{};
    }
    auto* dialog = new QFileDialog(m_navigator, title);
    dialog->setObjectName(QStringLiteral("saveFilePicker"));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->selectFile(suggestedName);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    m_navigator->track(dialog);
    QString file;
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog,
                     [&file](const QString& selected) { file = selected; });
    co_await openAndAwait(dialog);
    co_return file;
}

void WidgetPrompts::showColoredMessage(QString text, QColor background) {
    if (m_messageBar) {
        m_messageBar->showMessage(text, background);
    }
}

} // namespace selvarin::ui
