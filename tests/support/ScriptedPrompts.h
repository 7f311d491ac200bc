#pragma once

#include "ui/dialogs/UserPrompts.h"

#include <QColor>
#include <QList>
#include <QStringList>

#include <deque>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace selvarin::testing {

// A user with pre-set answers for flow tests: every question and message is recorded word for
// word, and each question takes the next answer of its kind (a missing answer counts as
// cancelling).
class ScriptedPrompts final : public ui::UserPrompts {
public:
    std::deque<bool> yesNoAnswers;
    std::deque<std::optional<QString>> keyAnswers;
    std::deque<QStringList> fileAnswers;
    std::deque<QString> folderAnswers;

    QStringList asked;    // "title: text" of every question and information dialog
    QStringList messages; // message-bar texts
    QStringList progress; // "title: text" of every progress update
    bool progressOpen = false;

    QCoro::Task<bool> askYesNo(QString title, QString text, QString, QString) override {
        asked << title + ": " + text;
        co_return take(yesNoAnswers, false);
    }
    QCoro::Task<QStringList> pickFiles(QString title, QString filter) override {
        asked << title + ": " + filter;
        co_return take(fileAnswers, QStringList{});
    }
    QCoro::Task<QString> pickFolder(QString title) override {
        asked << title;
        co_return take(folderAnswers, QString{});
    }
    QCoro::Task<void> showInformation(QString title, QString text) override {
        asked << title + ": " + text;
        co_return;
    }
    void showMessage(QString text) override {
        messages << text;
        messageTones << ui::MessageTone::neutral;
    }
    void showProgress(QString title, QString text, double) override {
        progress << title + ": " + text;
        progressOpen = true;
        if (onProgress) {
            onProgress(title, text);
        }
    }
    void closeProgress() override { progressOpen = false; }

    // Answers of dialogs with two buttons come from yesNoAnswers; a dialog with a single button
    // is simply closed.
    std::vector<ui::DialogContent> dialogs;
    // Called as each dialog or question opens, with its title: the place for a test to act
    // while the user looks at a dialog.
    std::function<void(const QString& title)> onDialog;
    // Called at each progress update, so a test can act while the work is under way.
    std::function<void(const QString& title, const QString& text)> onProgress;
    struct ToneMessage {
        QString text;
        ui::MessageTone tone;
        int durationMs;
    };
    std::vector<ToneMessage> toneMessages;
    // Each pair is one press of "Confirm"; nullopt presses "Cancel".
    std::deque<std::optional<std::pair<QString, QString>>> keyPairAnswers;
    // Each key is one press of "Confirm"; nullopt presses "Cancel".
    std::deque<std::optional<QString>> checkedKeyAnswers;
    std::vector<ui::CheckedKeyRequest> keyRequests;
    QStringList keyErrors;       // error text after each checked key
    QStringList attemptWarnings; // failed-attempts warning after each checked key
    std::optional<int> selfCloseAfterMs;
    std::vector<ui::FileProgressView> progressViews;
    // Called at each drawing of the file progress dialog, while the jobs run.
    std::function<void(const ui::FileProgressView&)> onFileProgress;
    QStringList busy; // "text: detail" of every busy modal
    bool busyOpen = false;

    QCoro::Task<bool> askDialog(ui::DialogContent content) override {
        QStringList texts;
        for (const auto& block : content.blocks) {
            texts << block.text;
        }
        asked << content.title + ": " + texts.join('\n');
        dialogs.push_back(content);
        notify(content.title);
        if (content.rejectText.isEmpty()) {
            co_return true;
        }
        co_return take(yesNoAnswers, false);
    }
    void showToneMessage(QString text, ui::MessageTone tone, int durationMs) override {
        messages << text;
        messageTones << tone;
        toneMessages.push_back({text, tone, durationMs});
    }
    QCoro::Task<std::optional<QString>> askNewKey(QString title, QString keyLabel,
                                                  QString confirmLabel,
                                                  ui::KeyPairCheck check) override {
        asked << title + ": " + keyLabel + " / " + confirmLabel;
        notify(title);
        while (!keyPairAnswers.empty()) {
            const auto answer = take(keyPairAnswers, {});
            if (!answer) {
                co_return std::nullopt;
            }
            const QString rejection = check(answer->first, answer->second);
            if (rejection.isEmpty()) {
                co_return answer->first;
            }
            messages << rejection;
        }
        co_return std::nullopt;
    }
    QCoro::Task<std::optional<QString>> askCheckedKey(ui::CheckedKeyRequest request,
                                                      ui::KeyCheck check) override {
        asked << request.title + ": " + request.text;
        keyRequests.push_back(request);
        notify(request.title);
        while (!checkedKeyAnswers.empty()) {
            const auto key = take(checkedKeyAnswers, {});
            if (!key) {
                co_return std::nullopt;
            }
            QCoro::Task<ui::KeyCheckOutcome> checking = check(*key);
            const ui::KeyCheckOutcome outcome = co_await std::move(checking);
            keyErrors << outcome.error;
            attemptWarnings << outcome.attemptsWarning;
            if (outcome.accepted) {
                co_return *key;
            }
            if (outcome.closeAfterMs) {
                selfCloseAfterMs = outcome.closeAfterMs;
                co_return std::nullopt;
            }
        }
        co_return std::nullopt;
    }
    void showFileProgress(QString title, ui::FileProgressView view) override {
        progress << title + ": " + view.counter + " | " + view.fileName + " | " + view.percent;
        progressViews.push_back(view);
        progressOpen = true;
        if (onFileProgress) {
            onFileProgress(view);
        }
    }
    void showBusy(QString text, QString detail) override {
        busy << text + ": " + detail;
        busyOpen = true;
    }
    void closeBusy() override { busyOpen = false; }
    std::deque<QString> fileAnswer; // single-file picker
    std::deque<QString> saveAnswers;
    QList<ui::MessageTone> messageTones; // one per message
    int refusedEmptyKeys = 0;

    // An empty key is refused as the dialog would: the next answer is taken.
    QCoro::Task<std::optional<QString>> askRequiredKey(QString title, QString text, QString,
                                                       QString) override {
        asked << title + ": " + text;
        std::optional<QString> answer = take(keyAnswers, std::optional<QString>{});
        while (answer && answer->isEmpty()) {
            refusedEmptyKeys += 1;
            answer = take(keyAnswers, std::optional<QString>{});
        }
        co_return answer;
    }
    QCoro::Task<QString> pickFile(QString title, QString filter) override {
        asked << title + ": " + filter;
        co_return take(fileAnswer, QString{});
    }
    QCoro::Task<QString> pickSaveFile(QString title, QString suggestedName) override {
        asked << title + ": " + suggestedName;
        co_return take(saveAnswers, QString{});
    }

private:
    void notify(const QString& title) {
        if (onDialog) {
            onDialog(title);
        }
    }
    template <typename T> static T take(std::deque<T>& answers, T fallback) {
        if (!answers.empty()) {
            fallback = std::move(answers.front());
            answers.pop_front();
        }
        return fallback;
    }
};

} // namespace selvarin::testing
