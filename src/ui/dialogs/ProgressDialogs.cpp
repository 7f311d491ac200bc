// The dialogs that show work in progress: the user cannot close them, the flow does.
#include "ui/dialogs/WidgetPrompts.h"

#include "ui/Navigator.h"
#include "ui/dialogs/DialogButtons.h"
#include "ui/dialogs/DialogParts.h"
#include "ui/look/Theme.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace selvarin::ui {

namespace {

// A bar without its own percentage text: the dialogs show the figures in labels of their own.
QProgressBar* newProgressBar(const QString& name, int maximum) {
    auto* bar = new QProgressBar;
    bar->setObjectName(name);
    bar->setRange(0, maximum);
    bar->setTextVisible(false);
    return bar;
}

FixedDialog* newProgressDialog(Navigator* navigator, const QString& name) {
    auto* dialog = new FixedDialog(navigator);
    dialog->setObjectName(name);
    dialog->setWindowFlags(dialog->windowFlags() & ~Qt::WindowCloseButtonHint);
    return dialog;
}

void closeAndForget(QPointer<QDialog>& dialog) {
    if (dialog) {
        dialog->hide();
        dialog->deleteLater();
        dialog = nullptr;
    }
}

} // namespace

void WidgetPrompts::showProgress(QString title, QString text, double fraction) {
    if (!m_navigator) {
        return;
    }
    // A plain dialog with a bar rather than QProgressDialog: a modal QProgressDialog runs the
    // event loop inside every update, which would resume other coroutines in the middle of the
    // caller's step.
    if (!m_progress) {
        m_progress = newProgressDialog(m_navigator, QStringLiteral("progressDialog"));
        auto* layout = new QVBoxLayout(m_progress);
        auto* label = new QLabel;
        label->setObjectName(QStringLiteral("progressText"));
        label->setWordWrap(true);
        layout->addWidget(label);
        layout->addWidget(newProgressBar(QStringLiteral("progressBar"), 100));
        m_navigator->track(m_progress);
    }
    m_progress->setWindowTitle(title);
    m_progress->findChild<QLabel*>(QStringLiteral("progressText"))->setText(text);
    auto* bar = m_progress->findChild<QProgressBar*>(QStringLiteral("progressBar"));
    if (fraction < 0) {
        bar->setRange(0, 0);
    } else {
        bar->setRange(0, 1000);
        bar->setValue(static_cast<int>(std::clamp(fraction, 0.0, 1.0) * 1000));
    }
    m_progress->show();
}

void WidgetPrompts::closeProgress() {
    closeAndForget(m_progress);
    closeAndForget(m_fileProgress);
}

void WidgetPrompts::showFileProgress(QString title, FileProgressView view) {
    if (!m_navigator) {
        return;
    }
    if (!m_fileProgress) {
        FixedDialog* dialog = newProgressDialog(m_navigator, QStringLiteral("fileProgressDialog"));
        auto* layout = new QVBoxLayout(dialog);
        layout->addWidget(newProgressBar(QStringLiteral("progressBar"), 1000));
        layout->addWidget(newDialogLabel(QString(), QStringLiteral("progressCounter")));
        QLabel* name = newDialogLabel(QString(), QStringLiteral("progressFileName"));
        name->setWordWrap(false);
        name->setFixedWidth(320);
        layout->addWidget(name);
        layout->addWidget(newDialogLabel(QString(), QStringLiteral("progressPercent")));
        // Rejecting does nothing to this dialog: the button only asks the jobs to stop.
        addDialogButtons(dialog, layout, {QStringLiteral("Cancel"), QStringLiteral("cancelButton")},
                         {});
        m_navigator->track(dialog);
        m_fileProgress = dialog;
    }
    auto* cancel = m_fileProgress->findChild<QPushButton*>(QStringLiteral("cancelButton"));
    // The newest view's request is the one to call: reconnect on every update.
    QObject::disconnect(cancel, &QPushButton::clicked, nullptr, nullptr);
    if (view.cancel) {
        QObject::connect(cancel, &QPushButton::clicked, cancel, [request = view.cancel, cancel] {
            request();
            cancel->setEnabled(false);
            cancel->setText(QStringLiteral("Cancelling..."));
        });
    }
    cancel->setEnabled(static_cast<bool>(view.cancel) && !view.cancelling);
    cancel->setText(view.cancelling ? QStringLiteral("Cancelling...") : QStringLiteral("Cancel"));
    m_fileProgress->setWindowTitle(title);
    m_fileProgress->findChild<QProgressBar*>(QStringLiteral("progressBar"))
        ->setValue(static_cast<int>(std::clamp(view.fraction, 0.0, 1.0) * 1000));
    m_fileProgress->findChild<QLabel*>(QStringLiteral("progressCounter"))->setText(view.counter);
    auto* name = m_fileProgress->findChild<QLabel*>(QStringLiteral("progressFileName"));
    name->setText(name->fontMetrics().elidedText(view.fileName, Qt::ElideRight, name->width()));
    name->setToolTip(view.fileName);
    m_fileProgress->findChild<QLabel*>(QStringLiteral("progressPercent"))->setText(view.percent);
    m_fileProgress->show();
}

void WidgetPrompts::showBusy(QString text, QString detail) {
    if (!m_navigator) {
        return;
    }
    closeBusy();
    FixedDialog* dialog = newProgressDialog(m_navigator, QStringLiteral("busyDialog"));
    auto* layout = new QVBoxLayout(dialog);
    // A range of nothing makes the bar run to and fro: busy, with no end in sight.
    layout->addWidget(newProgressBar(QStringLiteral("busyIndicator"), 0));
    QLabel* label = newDialogLabel(text, QStringLiteral("busyText"));
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
    QLabel* small = newDialogLabel(detail, QStringLiteral("busyDetail"),
                                   QStringLiteral("font-size: 11px; ") +
                                       theme::textColorStyle(theme::secondaryText));
    small->setAlignment(Qt::AlignCenter);
    layout->addWidget(small);
    m_navigator->track(dialog);
    m_busy = dialog;
    dialog->show();
}

void WidgetPrompts::closeBusy() {
    closeAndForget(m_busy);
}

} // namespace selvarin::ui
