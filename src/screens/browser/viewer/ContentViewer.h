#pragma once

#include <QWidget>

namespace selvarin::screens {

struct PlaintextPreview;

// Shows a viewable preview in the window: text read-only, an image scaled down to fit (never
// up). Nothing it shows is ever written to a file.
class ContentViewer final : public QWidget {
    Q_OBJECT
public:
    explicit ContentViewer(const PlaintextPreview& preview, QWidget* parent = nullptr);
};

} // namespace selvarin::screens
