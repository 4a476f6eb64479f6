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
    // The shop goes first, whatever the verdict: a failing check returns from here, and the next test must
    // not meet a fixture left half in place (its dialogs would then be the real ones).
    void cleanup() {
        const QStringList problems = fixture->dialogs().problems();
        fixture.reset();
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    }
};
