#pragma once

#include "readingtext.h"

#include <QtWidgets/QDialog>

#include <functional>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QSpinBox;

// The reading view's settings: each change shows at once, in the view and
// in the panel's own sample.
class TReadingPanel : public QDialog
{
    Q_OBJECT

public:
    explicit TReadingPanel(QWidget *parent = nullptr);

    void SetSettings(const Reading::TSettings &settings);
    Reading::TSettings Settings() const;
    // Which faces the machine has: a face not installed is not offered.
    static QList<Reading::TFontFace> InstalledFaces();
    // A part of the panel another feature owns (its controls and what they
    // change), below the reading view's own.
    void AddSection(QWidget *section);

    std::function<void(const Reading::TSettings &)> OnChange;
    std::function<void()> OnEditRules;

    QComboBox *CbTheme, *CbFont, *CbConvert;
    QSpinBox *SeSize, *SeWidth;
    QDoubleSpinBox *SeLineHeight, *SeSpacing;
    QCheckBox *CkEnabled;
    QLabel *LblSample;
    QLabel *LblConvertProblem; // why the conversion chosen cannot be made

private:
    void changed();
    void showSample();
    bool FSetting = false;
    class QVBoxLayout *FSections = nullptr;
};
