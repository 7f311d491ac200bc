#pragma once

#include "ui/UserPrompts.h"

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
    void showMessage(QString text) override { messages << text; }
    void showProgress(QString title, QString text, double) override {
        progress << title + ": " + text;
        progressOpen = true;
    }
    void closeProgress() override { progressOpen = false; }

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
