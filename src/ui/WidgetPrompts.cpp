/*
 * Shows every prompt as Qt widgets over the navigator's pages. Each asking method builds a dialog
 * parented to the navigator, registers it with track so the barrier covers the page and logouts
 * close it, opens it window-modally through openAndAwait and co_awaits the result; dialogs delete
 * themselves on closing, so answers are captured by signal handlers that run before the close. The
 * progress, file-progress and busy displays are FixedDialogs kept in members, updated in place and
 * removed by closeProgress or closeBusy. A missing navigator makes each method return its empty
 * answer at once; a missing message bar drops messages.
 */
#include "WidgetPrompts.h"

#include "DialogAwaiter.h"
#include "MaskedField.h"
#include "MessageBar.h"
#include "Navigator.h"
#include "OutsideClick.h"
#include "ui/Theme.h"

#include <QCloseEvent>
#include <QDialog>
#include <QFileDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace selvarin::ui {

namespace {

// Only the flow closes it: neither Escape nor the window's close button does.
class FixedDialog final : public QDialog {
public:
    using QDialog::QDialog;
    // Empty, so reject calls from anywhere, including Navigator::closeDialogs, do not hide it;
    // that call's deleteLater still removes it.
    void reject() override {}

protected:
    // Ignoring the close event keeps the dialog open whatever sent the close.
    void closeEvent(QCloseEvent* event) override { event->ignore(); }
};

// Parenting to the navigator puts the dialog over the pages and lets Navigator::of find the
// navigator from inside it; WA_DeleteOnClose frees it once finished, so callers must not touch it
// after the await.
QDialog* newDialog(Navigator* navigator, const QString& name, const QString& title) {
    auto* dialog = new QDialog(navigator);
    dialog->setObjectName(name);
    dialog->setWindowTitle(title);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    navigator->track(dialog);
    return dialog;
}

// Same setup for a file dialog; the empty directory argument leaves the starting folder to
// QFileDialog, and filter may be empty.
QFileDialog* newFileDialog(Navigator* navigator, const QString& name, const QString& title,
                           QFileDialog::FileMode mode, const QString& filter = {}) {
    auto* dialog = new QFileDialog(navigator, title, QString(), filter);
    dialog->setObjectName(name);
    dialog->setFileMode(mode);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    navigator->track(dialog);
    return dialog;
}

// The one path chosen in a file dialog; empty when cancelled.
QCoro::Task<QString> chosenPath(QFileDialog* dialog) {
    QString path;
    // path lives in this coroutine's frame, which stays alive while openAndAwait is pending;
    // fileSelected fires on accepting, before the dialog deletes itself.
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog,
                     [&path](const QString& selected) { path = selected; });
    // The result code is not needed: a cancel simply leaves path empty.
    co_await openAndAwait(dialog);
    co_return path;
}

// The field's text once the dialog is accepted, read before the dialog deletes itself on
// closing; nullopt otherwise.
QCoro::Task<std::optional<QString>> acceptedText(QDialog* dialog, QLineEdit* field) {
    QString text;
    // Connected with the dialog as context, so the lambda cannot run after the field is deleted
    // with it.
    QObject::connect(dialog, &QDialog::accepted, dialog, [&text, field] { text = field->text(); });
    // Rejected also covers a dialog destroyed before answering, such as one closed by a logout.
    if (co_await openAndAwait(dialog) != QDialog::Accepted) {
        co_return std::nullopt;
    }
    co_return text;
}

} // namespace

WidgetPrompts::WidgetPrompts(Navigator* navigator, MessageBar* messageBar)
    : m_navigator(navigator)
    , m_messageBar(messageBar) {}

WidgetPrompts::~WidgetPrompts() {
    // Displays still open would otherwise outlive the object that manages them.
    closeProgress();
    closeBusy();
}

QCoro::Task<bool> WidgetPrompts::askYesNo(QString title, QString text, QString yes, QString no) {
    // Nothing to open over: answer no without asking.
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
    // An outside click rejects, so it reads as no.
    rejectOnOutsideClick(dialog, m_navigator);
    co_return co_await openAndAwait(dialog) == QDialog::Accepted;
}

QCoro::Task<QStringList> WidgetPrompts::pickFiles(QString title, QString filter) {
    if (!m_navigator) {
        co_return QStringList{};
    }
    QFileDialog* dialog = newFileDialog(m_navigator, QStringLiteral("filePicker"), title,
                                        QFileDialog::ExistingFiles, filter);
    QStringList files;
    // filesSelected fires only on accepting; a cancel leaves the list empty.
    QObject::connect(dialog, &QFileDialog::filesSelected, dialog,
                     [&files](const QStringList& selected) { files = selected; });
    co_await openAndAwait(dialog);
    co_return files;
}

QCoro::Task<QString> WidgetPrompts::pickFolder(QString title) {
    if (!m_navigator) {
        co_return QString{};
    }
    QFileDialog* dialog =
        newFileDialog(m_navigator, QStringLiteral("folderPicker"), title, QFileDialog::Directory);
    // Restricts the view to folders; the Directory mode already makes a folder the answer.
    dialog->setOption(QFileDialog::ShowDirsOnly);
    co_return co_await chosenPath(dialog);
}

QCoro::Task<void> WidgetPrompts::showInformation(QString title, QString text) {
    if (!m_navigator) {
        co_return;
    }
    // A message box with only Ok, tracked like the other dialogs; its result is ignored, and the
    // call only waits until it is closed.
    auto* box =
        new QMessageBox(QMessageBox::Information, title, text, QMessageBox::Ok, m_navigator);
    box->setObjectName(QStringLiteral("informationDialog"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    m_navigator->track(box);
    co_await openAndAwait(box);
}

void WidgetPrompts::showMessage(QString text) {
    if (m_messageBar) {
        // Neutral tone and the default duration.
        m_messageBar->showMessage(text);
    }
}

void WidgetPrompts::showProgress(QString title, QString text, double fraction) {
    if (!m_navigator) {
        return;
    }
    // A plain dialog with a bar rather than QProgressDialog: a modal QProgressDialog runs the
    // event loop inside every update, which would resume other coroutines in the middle of the
    // caller's step.
    if (!m_progress) {
        // Built on the first call and reused by later ones until closeProgress; only the title,
        // text and bar change.
        m_progress = new FixedDialog(m_navigator);
        m_progress->setObjectName(QStringLiteral("progressDialog"));
        // Drops the close button from the title bar, on top of FixedDialog ignoring close events.
        m_progress->setWindowFlags(m_progress->windowFlags() & ~Qt::WindowCloseButtonHint);
        auto* layout = new QVBoxLayout(m_progress);
        auto* label = new QLabel;
        label->setObjectName(QStringLiteral("progressText"));
        label->setWordWrap(true);
        layout->addWidget(label);
        auto* bar = new QProgressBar;
        bar->setObjectName(QStringLiteral("progressBar"));
        bar->setTextVisible(false);
        layout->addWidget(bar);
        // Tracked so the barrier covers the page while it shows and resetTo removes it.
        m_navigator->track(m_progress);
    }
    m_progress->setWindowTitle(title);
    // Looked up by the object names given above; renaming one breaks the update.
    m_progress->findChild<QLabel*>(QStringLiteral("progressText"))->setText(text);
    auto* bar = m_progress->findChild<QProgressBar*>(QStringLiteral("progressBar"));
    if (fraction < 0) {
        // A negative fraction means unknown progress: an empty range makes the bar run as a busy
        // indicator.
        bar->setRange(0, 0);
    } else {
        bar->setRange(0, 1000);
        // Scaled to thousandths after clamping: 0.37 gives 370, and 1.4 gives 1000.
        bar->setValue(static_cast<int>(std::clamp(fraction, 0.0, 1.0) * 1000));
    }
    // Shown without waiting: the caller goes on and closes it later.
    m_progress->show();
}

void WidgetPrompts::closeProgress() {
    if (m_progress) {
        // Hiding first sends the hide event the navigator watches, so the barrier updates now
        // rather than when the deferred deletion happens.
        m_progress->hide();
        m_progress->deleteLater();
        // Nulling the member makes the next showProgress build a fresh dialog.
        m_progress = nullptr;
    }
    // The file progress display is closed by the same call.
    if (m_fileProgress) {
        m_fileProgress->hide();
        m_fileProgress->deleteLater();
        m_fileProgress = nullptr;
    }
}

namespace {

// Plain text, so markup in block texts shows literally; every label wraps.
QLabel* newLabel(const QString& text, const QString& name, const QString& style = {}) {
    auto* label = new QLabel(text);
    label->setObjectName(name);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    if (!style.isEmpty()) {
        label->setStyleSheet(style);
    }
    return label;
}

// Wraps label in a resizable scroll area named after it (list becomes listArea); a maxHeight of
// zero or less leaves its height uncapped.
QWidget* scrolling(QLabel* label, int maxHeight) {
    auto* area = new QScrollArea;
    area->setObjectName(label->objectName() + QStringLiteral("Area"));
    area->setWidgetResizable(true);
    area->setWidget(label);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    if (maxHeight > 0) {
        area->setMaximumHeight(maxHeight);
    }
    return area;
}

// The border rule selects the frame by its object name, so it does not cascade to the label
// inside: note gives noteFrame.
QWidget* framed(QLabel* label, const QString& border) {
    auto* frame = new QFrame;
    frame->setObjectName(label->objectName() + QStringLiteral("Frame"));
    frame->setStyleSheet(QStringLiteral("QFrame#%1 { border: 1px solid %2; border-radius: 6px; }")
                             .arg(frame->objectName(), border));
    auto* layout = new QVBoxLayout(frame);
    layout->addWidget(label);
    return frame;
}

// Turns one block into its widget by kind; several kinds share a look, for example success and
// safeNotice give the same bold label.
QWidget* makeBlock(const DialogBlock& block) {
    using Kind = DialogBlock::Kind;
    switch (block.kind) {
    case Kind::headline: {
        QLabel* label =
            newLabel(block.text, QStringLiteral("headline"), QStringLiteral("font-weight: bold;"));
        label->setAlignment(Qt::AlignCenter);
        return label;
    }
    case Kind::text:
        return newLabel(block.text, QStringLiteral("text"));
    case Kind::smallScrolling:
        return scrolling(
            newLabel(block.text, QStringLiteral("smallText"), QStringLiteral("font-size: 11px;")),
            block.maxHeight);
    case Kind::scrolling:
        return scrolling(newLabel(block.text, QStringLiteral("scrollingText")), block.maxHeight);
    case Kind::list:
        return scrolling(newLabel(block.text, QStringLiteral("list")), block.maxHeight);
    case Kind::success:
    case Kind::safeNotice:
        return newLabel(block.text, QStringLiteral("success"),
                        QStringLiteral("font-weight: bold; ") +
                            theme::textColorStyle(theme::successText));
    case Kind::failure:
        return newLabel(block.text, QStringLiteral("failure"),
                        QStringLiteral("font-weight: bold; ") +
                            theme::textColorStyle(theme::dangerText));
    case Kind::notice:
        return newLabel(block.text, QStringLiteral("notice"),
                        QStringLiteral("font-weight: bold; ") +
                            theme::textColorStyle(theme::accentText));
    case Kind::framedWarning:
        return framed(newLabel(block.text, QStringLiteral("warning"),
                               theme::textColorStyle(theme::dangerText)),
                      theme::dangerLine.name());
    case Kind::framedNote:
        return framed(newLabel(block.text, QStringLiteral("note")), theme::noteLine.name());
    }
    // Reached only for a kind outside the enum.
    return newLabel(block.text, QStringLiteral("text"));
}

QPushButton* newButton(const QString& text, const QString& name) {
    auto* button = new QPushButton(text);
    button->setObjectName(name);
    // With autoDefault off, Enter in a field does not press the first button; the key dialogs bind
    // Enter themselves where they want it.
    button->setAutoDefault(false);
    return button;
}

// Shared by the checked-key dialog's handlers and runKeyCheck, and kept alive by both. busy blocks
// a second check while one runs, locked blocks checks once the dialog is set to close, acceptedKey
// is the answer, and inFlight owns the running check so askCheckedKey can wait for it.
struct CheckedKeyState {
    KeyCheck check;
    bool busy = false;
    bool locked = false;
    std::optional<QString> acceptedKey;
    std::optional<QCoro::Task<void>> inFlight;
};

// Guarded pointers, so a check that returns after the dialog is gone can tell.
struct CheckedKeyWidgets {
    QPointer<QDialog> dialog;
    QPointer<QLabel> error;
    QPointer<QLabel> warning;
    QPointer<QWidget> warningFrame;
};

QCoro::Task<void> runKeyCheck(std::shared_ptr<CheckedKeyState> state, CheckedKeyWidgets widgets,
                              QString key) {
    // Set before the check runs, so a submit during the await is ignored.
    state->busy = true;
    KeyCheckOutcome outcome;
    bool checked = false;
    try {
        QCoro::Task<KeyCheckOutcome> checking = state->check(key);
        outcome = co_await std::move(checking);
        checked = true;
    } catch (...) {
        // A check that cannot answer decides nothing; the user may try again.
    }
    // Cleared whether the check answered or threw.
    state->busy = false;
    // The labels are the dialog's children, so a live dialog means live labels.
    if (!checked || !widgets.dialog) {
        co_return;
    }
    widgets.error->setText(outcome.error);
    // Each message shows only when non-empty; an empty error hides an earlier one.
    widgets.error->setVisible(!outcome.error.isEmpty());
    widgets.warning->setText(outcome.attemptsWarning);
    widgets.warningFrame->setVisible(!outcome.attemptsWarning.isEmpty());
    if (outcome.accepted) {
        // Stored before accept, since accepting resumes askCheckedKey, which returns this value.
        state->acceptedKey = key;
        widgets.dialog->accept();
        co_return;
    }
    if (outcome.closeAfterMs) {
        // Locked first, so no further check starts during the delay: with closeAfterMs 3000 the
        // dialog rejects three seconds later and the answer stays nullopt.
        state->locked = true;
        // The dialog is the timer's context, so the call is dropped if the dialog is deleted
        // first.
        QTimer::singleShot(*outcome.closeAfterMs, widgets.dialog.data(),
                           [dialog = widgets.dialog] { dialog->reject(); });
    }
}

} // namespace

// Builds a dialog from content: the blocks in order, then a reject button only when rejectText is
// non-empty, and the accept button; answers true only when accepted.
QCoro::Task<bool> WidgetPrompts::askDialog(DialogContent content) {
    if (!m_navigator) {
        co_return false;
    }
    QDialog* dialog = newDialog(m_navigator, content.objectName, content.title);
    auto* layout = new QVBoxLayout(dialog);
    for (const DialogBlock& block : content.blocks) {
        layout->addWidget(makeBlock(block));
    }
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    if (!content.rejectText.isEmpty()) {
        QPushButton* no = newButton(content.rejectText, QStringLiteral("noButton"));
        QObject::connect(no, &QPushButton::clicked, dialog, &QDialog::reject);
        buttons->addWidget(no);
    }
    QPushButton* yes = newButton(content.acceptText, QStringLiteral("yesButton"));
    QObject::connect(yes, &QPushButton::clicked, dialog, &QDialog::accept);
    buttons->addWidget(yes);
    layout->addLayout(buttons);
    // Only content that asks for it closes on an outside click, which then answers false.
    if (content.closesOnOutsideClick) {
        rejectOnOutsideClick(dialog, m_navigator);
    }
    co_return co_await openAndAwait(dialog) == QDialog::Accepted;
}

// Same bar as showMessage, with the tone and duration chosen by the caller.
void WidgetPrompts::showToneMessage(QString text, MessageTone tone, int durationMs) {
    if (m_messageBar) {
        m_messageBar->showMessage(text, tone, durationMs);
    }
}

QCoro::Task<std::optional<QString>> WidgetPrompts::askNewKey(QString title, QString keyLabel,
                                                             QString confirmLabel,
                                                             KeyPairCheck check) {
    if (!m_navigator) {
        co_return std::nullopt;
    }
    QDialog* dialog = newDialog(m_navigator, QStringLiteral("newKeyDialog"), title);
    auto* layout = new QVBoxLayout(dialog);
    layout->addWidget(new QLabel(keyLabel));
    QLineEdit* first = makeMaskedField(QStringLiteral("keyField"));
    layout->addWidget(first);
    layout->addWidget(new QLabel(confirmLabel));
    QLineEdit* second = makeMaskedField(QStringLiteral("confirmField"));
    layout->addWidget(second);
    auto* buttons = new QHBoxLayout;
    QPushButton* cancel = newButton(QStringLiteral("Cancel"), QStringLiteral("cancelButton"));
    QPushButton* confirm = newButton(QStringLiteral("Confirm"), QStringLiteral("confirmButton"));
    buttons->addStretch();
    buttons->addWidget(cancel);
    buttons->addWidget(confirm);
    layout->addLayout(buttons);
    // Shared with the confirm handler, which runs before the dialog closes; the coroutine reads it
    // after resuming.
    const auto key = std::make_shared<QString>();
    // Guarded copy, so a message bar deleted while the dialog is open is skipped.
    QPointer<MessageBar> messageBar = m_messageBar;
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(confirm, &QPushButton::clicked, dialog,
                     [dialog, first, second, check, key, messageBar] {
                         // check returns an empty string to accept the pair; any other string is
                         // its reason, shown in the message bar while the dialog stays open.
                         const QString rejection = check(first->text(), second->text());
                         if (rejection.isEmpty()) {
                             *key = first->text();
                             dialog->accept();
                         } else if (messageBar) {
                             messageBar->showMessage(rejection);
                         }
                     });
    // An outside click, like Cancel, gives nullopt.
    rejectOnOutsideClick(dialog, m_navigator);
    if (co_await openAndAwait(dialog) != QDialog::Accepted) {
        co_return std::nullopt;
    }
    co_return *key;
}

QCoro::Task<std::optional<QString>> WidgetPrompts::askCheckedKey(CheckedKeyRequest request,
                                                                 KeyCheck check) {
    if (!m_navigator) {
        co_return std::nullopt;
    }
    QDialog* dialog = newDialog(m_navigator, QStringLiteral("checkedKeyDialog"), request.title);
    auto* layout = new QVBoxLayout(dialog);
    layout->addWidget(newLabel(request.text, QStringLiteral("keyDialogText")));
    // The note shows when either part is set, title and text on separate lines.
    if (!request.noteTitle.isEmpty() || !request.noteText.isEmpty()) {
        layout->addWidget(framed(newLabel(request.noteTitle + '\n' + request.noteText,
                                          QStringLiteral("autoEncryptionNote")),
                                 theme::warningLine.name()));
    }
    QLabel* warning = newLabel(request.attemptsWarning, QStringLiteral("attemptsWarning"),
                               theme::textColorStyle(theme::warningText));
    QWidget* warningFrame = framed(warning, theme::warningLine.name());
    // Shown up front only when the request carries a warning; runKeyCheck updates it after each
    // check.
    warningFrame->setVisible(!request.attemptsWarning.isEmpty());
    layout->addWidget(warningFrame);
    layout->addWidget(new QLabel(request.fieldLabel));
    QLineEdit* field = makeMaskedField(QStringLiteral("keyField"));
    layout->addWidget(field);
    QLabel* error =
        newLabel(QString(), QStringLiteral("keyError"), theme::textColorStyle(theme::dangerText));
    error->hide();
    layout->addWidget(error);
    auto* buttons = new QHBoxLayout;
    QPushButton* cancel = newButton(QStringLiteral("Cancel"), QStringLiteral("cancelButton"));
    QPushButton* confirm = newButton(QStringLiteral("Confirm"), QStringLiteral("confirmButton"));
    buttons->addStretch();
    buttons->addWidget(cancel);
    buttons->addWidget(confirm);
    layout->addLayout(buttons);

    const auto state = std::make_shared<CheckedKeyState>();
    state->check = std::move(check);
    const CheckedKeyWidgets widgets{dialog, error, warning, warningFrame};
    // Both Confirm and Enter in the field submit. While a check runs or after a lock nothing
    // happens; otherwise the new task replaces the earlier one, which has already finished, since
    // runKeyCheck has no await left after clearing busy.
    const auto submit = [state, widgets, field] {
        if (state->busy || state->locked) {
            return;
        }
        state->inFlight.emplace(runKeyCheck(state, widgets, field->text()));
    };
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(confirm, &QPushButton::clicked, dialog, submit);
    QObject::connect(field, &QLineEdit::returnPressed, dialog, submit);

    // The result code is not used: acceptedKey alone says whether a key was accepted.
    co_await openAndAwait(dialog);
    // The check may still be running when a logout closes the dialog; the caller's check must
    // not outlive its caller.
    if (state->inFlight) {
        // Moved out and reset before awaiting, so the optional no longer holds the task while it
        // is awaited.
        QCoro::Task<void> pending = std::move(*state->inFlight);
        state->inFlight.reset();
        co_await std::move(pending);
    }
    co_return state->acceptedKey;
}

// Built on the first call and updated in place afterwards: the bar in thousandths, the counter,
// the elided file name with the full name as tooltip, the percent text and the Cancel button's
// state.
void WidgetPrompts::showFileProgress(QString title, FileProgressView view) {
    if (!m_navigator) {
        return;
    }
    if (!m_fileProgress) {
        auto* dialog = new FixedDialog(m_navigator);
        dialog->setObjectName(QStringLiteral("fileProgressDialog"));
        dialog->setWindowFlags(dialog->windowFlags() & ~Qt::WindowCloseButtonHint);
        auto* layout = new QVBoxLayout(dialog);
        auto* bar = new QProgressBar;
        bar->setObjectName(QStringLiteral("progressBar"));
        bar->setRange(0, 1000);
        bar->setTextVisible(false);
        layout->addWidget(bar);
        layout->addWidget(newLabel(QString(), QStringLiteral("progressCounter")));
        QLabel* name = newLabel(QString(), QStringLiteral("progressFileName"));
        name->setWordWrap(false);
        // A fixed width gives the elision below a stable width to cut against.
        name->setFixedWidth(320);
        layout->addWidget(name);
        layout->addWidget(newLabel(QString(), QStringLiteral("progressPercent")));
        QPushButton* cancel = newButton(QStringLiteral("Cancel"), QStringLiteral("cancelButton"));
        auto* buttons = new QHBoxLayout;
        buttons->addStretch();
        buttons->addWidget(cancel);
        layout->addLayout(buttons);
        m_navigator->track(dialog);
        m_fileProgress = dialog;
    }
    auto* cancel = m_fileProgress->findChild<QPushButton*>(QStringLiteral("cancelButton"));
    // The newest view's request is the one to call: reconnect on every update.
    QObject::disconnect(cancel, &QPushButton::clicked, nullptr, nullptr);
    if (view.cancel) {
        QObject::connect(cancel, &QPushButton::clicked, cancel, [request = view.cancel, cancel] {
            request();
            // Disabled at once so a second click cannot call the request again before the next
            // view arrives.
            cancel->setEnabled(false);
            cancel->setText(QStringLiteral("Cancelling..."));
        });
    }
    // Enabled only with a cancel request and no cancelling under way; a view with cancelling set
    // shows a disabled Cancelling... button.
    cancel->setEnabled(static_cast<bool>(view.cancel) && !view.cancelling);
    cancel->setText(view.cancelling ? QStringLiteral("Cancelling...") : QStringLiteral("Cancel"));
    m_fileProgress->setWindowTitle(title);
    // Clamped to 0..1 and scaled: 0.5 gives 500 of 1000.
    m_fileProgress->findChild<QProgressBar*>(QStringLiteral("progressBar"))
        ->setValue(static_cast<int>(std::clamp(view.fraction, 0.0, 1.0) * 1000));
    m_fileProgress->findChild<QLabel*>(QStringLiteral("progressCounter"))->setText(view.counter);
    auto* name = m_fileProgress->findChild<QLabel*>(QStringLiteral("progressFileName"));
    // Cut at the right to the label's width with an ellipsis.
    name->setText(name->fontMetrics().elidedText(view.fileName, Qt::ElideRight, name->width()));
    name->setToolTip(view.fileName);
    m_fileProgress->findChild<QLabel*>(QStringLiteral("progressPercent"))->setText(view.percent);
    m_fileProgress->show();
}

void WidgetPrompts::showBusy(QString text, QString detail) {
    if (!m_navigator) {
        return;
    }
    // Only one busy display at a time: a new call replaces the previous one with fresh text.
    closeBusy();
    auto* dialog = new FixedDialog(m_navigator);
    dialog->setObjectName(QStringLiteral("busyDialog"));
    dialog->setWindowFlags(dialog->windowFlags() & ~Qt::WindowCloseButtonHint);
    auto* layout = new QVBoxLayout(dialog);
    auto* spinner = new QProgressBar;
    spinner->setObjectName(QStringLiteral("busyIndicator"));
    // An empty range makes the bar run as an indeterminate indicator.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    layout->addWidget(spinner);
    QLabel* label = newLabel(text, QStringLiteral("busyText"));
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
    QLabel* small =
        newLabel(detail, QStringLiteral("busyDetail"),
                 QStringLiteral("font-size: 11px; ") + theme::textColorStyle(theme::secondaryText));
    small->setAlignment(Qt::AlignCenter);
    layout->addWidget(small);
    m_navigator->track(dialog);
    // Kept so closeBusy and the destructor can remove it.
    m_busy = dialog;
    dialog->show();
}

void WidgetPrompts::closeBusy() {
    if (m_busy) {
        m_busy->hide();
        // Hidden before deletion so the navigator's barrier updates at once.
        m_busy->deleteLater();
        m_busy = nullptr;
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
    // The buddy ties the label to the field for keyboard focus and accessibility.
    fieldLabel->setBuddy(field);
    layout->addWidget(field);
    auto* error = new QLabel(QStringLiteral("Key cannot be empty"));
    error->setObjectName(QStringLiteral("keyError"));
    error->setStyleSheet(theme::textColorStyle(theme::dangerText));
    error->hide();
    layout->addWidget(error);
    auto* buttons = new QHBoxLayout;
    auto* cancel = new QPushButton(QStringLiteral("Cancel"));
    cancel->setObjectName(QStringLiteral("cancelButton"));
    auto* accept = new QPushButton(acceptButton);
    accept->setObjectName(QStringLiteral("acceptButton"));
    accept->setDefault(true);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    // Refuses empty text by showing the error and leaving the dialog open.
    const auto tryAccept = [dialog, field, error] {
        if (field->text().isEmpty()) {
            error->show();
            return;
        }
        dialog->accept();
    };
    QObject::connect(accept, &QPushButton::clicked, dialog, tryAccept);
    QObject::connect(field, &QLineEdit::returnPressed, dialog, tryAccept);
    // Any edit hides the error again.
    QObject::connect(field, &QLineEdit::textChanged, error, &QLabel::hide);
    buttons->addStretch();
    buttons->addWidget(cancel);
    buttons->addWidget(accept);
    layout->addLayout(buttons);
    // acceptedText reads the field on acceptance, before the dialog deletes itself.
    co_return co_await acceptedText(dialog, field);
}

QCoro::Task<QString> WidgetPrompts::pickFile(QString title, QString filter) {
    if (!m_navigator) {
        co_return QString{};
    }
    // ExistingFile mode only lets an existing file be chosen.
    co_return co_await chosenPath(newFileDialog(m_navigator, QStringLiteral("singleFilePicker"),
                                                title, QFileDialog::ExistingFile, filter));
}

QCoro::Task<QString> WidgetPrompts::pickSaveFile(QString title, QString suggestedName) {
    if (!m_navigator) {
        co_return QString{};
    }
    QFileDialog* dialog =
        newFileDialog(m_navigator, QStringLiteral("saveFilePicker"), title, QFileDialog::AnyFile);
    // Save mode with AnyFile, so a path to a new file can be chosen; the suggested name is
    // preselected.
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->selectFile(suggestedName);
    co_return co_await chosenPath(dialog);
}

} // namespace selvarin::ui
