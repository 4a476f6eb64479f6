#pragma once

#include "Fixture.h"

#include <QObject>
#include <QtTest>

#include <memory>

// Base of the test classes that work on a fresh shop per test: every test gets a new throw-away shop,
// and ends by checking that the dialogs script ran clean.
class ShopTest : public QObject {
    Q_OBJECT
protected:
    std::unique_ptr<TestShop> fixture;

private slots:
    void init() { fixture = std::make_unique<TestShop>(); }
    void cleanup() {
        VERIFY_DIALOGS(*fixture);
        fixture.reset();
    }
};
