#pragma once

#include "ui/UserPrompts.h"

#include <QColor>
#include <QList>
#include <QStringList>

#include <deque>
#include <optional>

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
    QCoro::Task<std::optional<QString>> askKey(QString title, QString label) override {
        asked << title + ": " + label;
        co_return take(keyAnswers, std::optional<QString>{});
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
        messageColors << QColor();
    }
    void showProgress(QString title, QString text, double) override {
        progress << title + ": " + text;
        progressOpen = true;
    }
    void closeProgress() override { progressOpen = false; }

    std::deque<QString> fileAnswer; // single-file picker
    std::deque<QString> saveAnswers;
    QList<QColor> messageColors; // one per message; invalid for plain ones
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
    void showColoredMessage(QString text, QColor background) override {
        messages << text;
        messageColors << background;
    }

private:
    template <typename T> static T take(std::deque<T>& answers, T fallback) {
        if (answers.empty()) {
            return fallback;
        }
        T answer = std::move(answers.front());
        answers.pop_front();
        return answer;
    }
};

} // namespace selvarin::testing
