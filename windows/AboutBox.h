#pragma once

#include <QDialog>

class InstallSettings;

// "关于软件...": the product, the configured notice, web address and e-mail address as links.
class AboutBox : public QDialog {
    Q_OBJECT
public:
    AboutBox(const InstallSettings& install, QWidget* parent = nullptr);
};
