// The dialogs that ask for a key: a new one typed twice, one checked before the dialog closes,
// and one that must not be empty.
#include "ui/dialogs/WidgetPrompts.h"

#include "ui/MaskedField.h"
#include "ui/MessageBar.h"
#include "ui/Navigator.h"
#include "ui/dialogs/DialogAwaiter.h"
#include "ui/dialogs/DialogButtons.h"
#include "ui/dialogs/DialogParts.h"
#include "ui/dialogs/OutsideClick.h"
#include "ui/look/Theme.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>
#include <utility>

namespace selvarin::ui {

namespace {

// The field's text once the dialog is accepted, read before the dialog deletes itself on
// closing; nullopt otherwise.
QCoro::Task<std::optional<QString>> acceptedText(QDialog* dialog, QLineEdit* field) {
    // Captured by reference from this coroutine's frame; accepted is emitted while the dialog,
    // which deletes itself on closing, still exists, so the field can be read then.
    QString text;
    QObject::connect(dialog, &QDialog::accepted, dialog, [&text, field] { text = field->text(); });
    // Rejection, and destruction before finishing (which the awaiter reports as Rejected), both
    // give nullopt.
    if (co_await openAndAwait(dialog) != QDialog::Accepted) {
        co_return std::nullopt;
    }
    co_return text;
}

// Shared by the submit lambda, each runKeyCheck and the awaiting coroutine. busy blocks a second
// submission while a check runs, locked blocks every later one once a closing is scheduled,
// acceptedKey becomes the answer, and inFlight keeps the running check's task alive so it can be
// awaited at the end.
struct CheckedKeyState {
    KeyCheck check;
    bool busy = false;
    bool locked = false;
    std::optional<QString> acceptedKey;
    std::optional<QCoro::Task<void>> inFlight;
};

// Guarded pointers, because the dialog deletes itself on closing and a check can return after
// that.
struct CheckedKeyWidgets {
    QPointer<QDialog> dialog;
    QPointer<QLabel> error;
    QPointer<QLabel> warning;
    QPointer<QWidget> warningFrame;
};

// state is shared so it outlives the dialog; key is taken by value because the field may be gone
// when the check returns.
QCoro::Task<void> runKeyCheck(std::shared_ptr<CheckedKeyState> state, CheckedKeyWidgets widgets,
                              QString key) {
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
    // Cleared whether the check answered or threw, so a failing check never leaves the dialog
    // refusing input.
    state->busy = false;
    // Nothing is shown when the check threw or the dialog is already gone; only the dialog is
    // tested, the labels being its children.
    if (!checked || !widgets.dialog) {
        co_return;
    }
    // An empty error hides the error label and an empty attempts warning hides its frame; a new
    // text replaces the one shown before.
    widgets.error->setText(outcome.error);
    widgets.error->setVisible(!outcome.error.isEmpty());
    widgets.warning->setText(outcome.attemptsWarning);
    widgets.warningFrame->setVisible(!outcome.attemptsWarning.isEmpty());
    if (outcome.accepted) {
        // Set before accept(), so the answer is in place when the awaiting coroutine resumes and
        // reads it.
        state->acceptedKey = key;
        widgets.dialog->accept();
        co_return;
    }
    // A refused key with a delay locks all further submissions and rejects the dialog after
    // closeAfterMs milliseconds, so 3000 closes it three seconds later; the dialog is the timer's
    // context, so the timer is dropped if the dialog goes first.
    if (outcome.closeAfterMs) {
        state->locked = true;
        QTimer::singleShot(*outcome.closeAfterMs, widgets.dialog.data(),
                           [dialog = widgets.dialog] { dialog->reject(); });
    }
}

const ButtonLabel cancelButtonLabel{QStringLiteral("Cancel"), QStringLiteral("cancelButton")};
const ButtonLabel confirmButtonLabel{QStringLiteral("Confirm"), QStringLiteral("confirmButton")};

} // namespace

QCoro::Task<std::optional<QString>> WidgetPrompts::askNewKey(QString title, QString keyLabel,
                                                             QString confirmLabel,
                                                             KeyPairCheck check) {
    if (!m_navigator) {
        co_return std::nullopt;
    }
    // The key is stored only when check passes the pair, and the accept button is not wired to
    // accept() by addDialogButtons, so the lambda below alone decides.
    QDialog* dialog = newTrackedDialog(m_navigator, QStringLiteral("newKeyDialog"), title);
    auto* layout = new QVBoxLayout(dialog);
    layout->addWidget(new QLabel(keyLabel));
    QLineEdit* first = makeMaskedField(QStringLiteral("keyField"));
    layout->addWidget(first);
    layout->addWidget(new QLabel(confirmLabel));
    QLineEdit* second = makeMaskedField(QStringLiteral("confirmField"));
    layout->addWidget(second);
    // The default leftToFields keeps Enter from clicking a focused button.
    const DialogButtons buttons =
        addDialogButtons(dialog, layout, cancelButtonLabel, confirmButtonLabel);
    // Enter moves on from the key to its confirmation; it never confirms a new key.
    QObject::connect(first, &QLineEdit::returnPressed, second, [second] { second->setFocus(); });
    // Shared so that this coroutine still reads the stored key after the dialog, and with it the
    // lambda, has been deleted.
    const auto key = std::make_shared<QString>();
    // Guarded: if the message bar is gone, a rejection is simply not shown.
    QPointer<MessageBar> messageBar = m_messageBar;
    QObject::connect(buttons.accept, &QPushButton::clicked, dialog,
                     [dialog, first, second, check, key, messageBar] {
                         // An empty result accepts the pair; any other text is shown in the
                         // message bar and the dialog stays open.
                         const QString rejection = check(first->text(), second->text());
                         if (rejection.isEmpty()) {
                             *key = first->text();
                             dialog->accept();
                         } else if (messageBar) {
                             messageBar->showMessage(rejection);
                         }
                     });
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
    QDialog* dialog =
        newTrackedDialog(m_navigator, QStringLiteral("checkedKeyDialog"), request.title);
    auto* layout = new QVBoxLayout(dialog);
    layout->addWidget(newDialogLabel(request.text, QStringLiteral("keyDialogText")));
    // The note appears when either part is given; its title and text share one label, joined by a
    // newline.
    if (!request.noteTitle.isEmpty() || !request.noteText.isEmpty()) {
        layout->addWidget(framedLabel(newDialogLabel(request.noteTitle + '\n' + request.noteText,
                                                     QStringLiteral("autoEncryptionNote")),
                                      theme::warningLine.name()));
    }
    QLabel* warning = newDialogLabel(request.attemptsWarning, QStringLiteral("attemptsWarning"),
                                     theme::textColorStyle(theme::warningText));
    QWidget* warningFrame = framedLabel(warning, theme::warningLine.name());
    // The frame is built even when the warning is empty, so a later check's warning can show it.
    warningFrame->setVisible(!request.attemptsWarning.isEmpty());
    layout->addWidget(warningFrame);
    layout->addWidget(new QLabel(request.fieldLabel));
    QLineEdit* field = makeMaskedField(QStringLiteral("keyField"));
    layout->addWidget(field);
    QLabel* error = newDialogLabel(QString(), QStringLiteral("keyError"),
                                   theme::textColorStyle(theme::dangerText));
    error->hide();
    layout->addWidget(error);
    const DialogButtons buttons =
        addDialogButtons(dialog, layout, cancelButtonLabel, confirmButtonLabel);

    // The check is moved into shared state so the submit lambda, every runKeyCheck and this
    // coroutine all reach the same function.
    const auto state = std::make_shared<CheckedKeyState>();
    state->check = std::move(check);
    const CheckedKeyWidgets widgets{dialog, error, warning, warningFrame};
    // The Confirm button and Enter in the field both call submit; while a check runs or after a
    // lock it does nothing, so at most one check is in flight.
    const auto submit = [state, widgets, field] {
        if (state->busy || state->locked) {
            return;
        }
        // Replacing the previous task is possible because busy is cleared only after that task's
        // last await, so it has already run to its end.
        state->inFlight.emplace(runKeyCheck(state, widgets, field->text()));
    };
    QObject::connect(buttons.accept, &QPushButton::clicked, dialog, submit);
    QObject::connect(field, &QLineEdit::returnPressed, dialog, submit);

    // Its result is ignored: only acceptedKey, set by an accepted check, decides the answer, so a
    // cancel, a timed rejection or destruction all give nullopt.
    co_await openAndAwait(dialog);
    // The check may still be running when a logout closes the dialog; the caller's check must
    // not outlive its caller.
    if (state->inFlight) {
        // Moved out first so this coroutine owns the task while awaiting it and inFlight is left
        // empty.
        QCoro::Task<void> pending = std::move(*state->inFlight);
        state->inFlight.reset();
        co_await std::move(pending);
    }
    co_return state->acceptedKey;
}

QCoro::Task<std::optional<QString>>
WidgetPrompts::askRequiredKey(QString title, QString text, QString label, QString acceptButton) {
    if (!m_navigator) {
        co_return std::nullopt;
    }
    QDialog* dialog = newTrackedDialog(m_navigator, QStringLiteral("requiredKeyDialog"), title);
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
    error->setStyleSheet(theme::textColorStyle(theme::dangerText));
    error->hide();
    layout->addWidget(error);
    // Enter here clicks the focused button, unlike the other key dialogs.
    const DialogButtons buttons = addDialogButtons(dialog, layout, cancelButtonLabel,
                                                   {acceptButton, QStringLiteral("acceptButton")},
                                                   EnterKey::pressesFocusedButton);
    // As the default, the accept button is clicked by Enter when no other button has the focus.
    buttons.accept->setDefault(true);
    // An empty key shows the error and keeps the dialog open; any edit to the field hides the
    // error again.
    const auto tryAccept = [dialog, field, error] {
        if (field->text().isEmpty()) {
            error->show();
            return;
        }
        dialog->accept();
    };
    QObject::connect(buttons.accept, &QPushButton::clicked, dialog, tryAccept);
    QObject::connect(field, &QLineEdit::returnPressed, dialog, tryAccept);
    QObject::connect(field, &QLineEdit::textChanged, error, &QLabel::hide);
    // Named before it is awaited: g++ 12 mishandles a task awaited as a temporary.
    QCoro::Task<std::optional<QString>> answering = acceptedText(dialog, field);
    co_return co_await std::move(answering);
}

} // namespace selvarin::ui
