#include "Navigator.h"

namespace selvarin::ui {

Navigator::Navigator(QWidget* parent)
    : QStackedWidget(parent) {
    setObjectName(QStringLiteral("navigator"));
}

void Navigator::push(QWidget* page) {
    setCurrentIndex(addWidget(page));
    emit topChanged(page);
}

void Navigator::pop() {
    if (count() <= 1) {
        return;
    }
    QWidget* old = currentWidget();
    removeWidget(old);
    old->deleteLater();
    setCurrentIndex(count() - 1);
    emit topChanged(currentWidget());
}

void Navigator::replaceTop(QWidget* page) {
    QWidget* old = currentWidget();
    setCurrentIndex(addWidget(page));
    if (old != nullptr) {
        removeWidget(old);
        old->deleteLater();
    }
    emit topChanged(page);
}

void Navigator::resetTo(QWidget* page) {
    closeDialogs();
    while (count() > 0) {
        QWidget* old = widget(0);
        removeWidget(old);
        old->deleteLater();
    }
    push(page);
}

void Navigator::track(QDialog* dialog) {
    m_dialogs.removeAll(nullptr);
    m_dialogs.push_back(dialog);
}

void Navigator::closeDialogs() {
    // Newest first, so a dialog opened from another closes before its opener.
    const auto dialogs = m_dialogs;
    m_dialogs.clear();
    for (auto it = dialogs.rbegin(); it != dialogs.rend(); ++it) {
        if (QDialog* dialog = *it) {
            dialog->reject();
            dialog->deleteLater();
        }
    }
}

int Navigator::openDialogs() const {
    return static_cast<int>(
        std::count_if(m_dialogs.begin(), m_dialogs.end(),
                      [](const QPointer<QDialog>& d) { return d && d->isVisible(); }));
}

} // namespace selvarin::ui
