/*
 * Checks late-bound calls on automation objects, their lifetime, and the two tables that find them
 * by name. A variant's get, put and call pass a member name to the object's invoke, which answers
 * with a variant or throws EOleError; the tests then compare the result, the object's fields or
 * the error text. One fixture object has members to call, and a second builds on it to count live
 * instances. The class and running-object tables outlast a single call, so the tests that fill
 * them also empty them.
 */
#include "platform/automation/Automation.h"
#include "platform/automation/MemberCalls.h"

#include <QTest>

using namespace Qt::StringLiterals;
using namespace quelvar::automation;

namespace {

// A counter with one property, one read-only property and one method taking a number.
class Counter : public IDispatchObject {
public:
    QString typeName() const override { return QStringLiteral("Counter"); }
    // Reads, writes and calls all arrive here, and only Put is told apart, so a Get and a call of
    // the same member give the same answer. A Put returns the value just stored.
    OleVariant invoke(DispatchKind kind, QStringView member, DispatchArgs args,
                      const QVariant& value) override {
        if (ole::sameName(member, "Total"_L1)) {
            // Checked before the store, so a Total given arguments is refused with the count
            // unchanged.
            ole::requireArgs(*this, member, args, 0);
            if (kind == DispatchKind::Put) total = ole::intValue(*this, member, value);
            return total;
        }
        if (ole::sameName(member, "Enabled"_L1)) {
            if (kind == DispatchKind::Put) enabled = ole::boolValue(*this, member, value);
            return enabled;
        }
        if (ole::sameName(member, "Add"_L1)) {
            // Comes before the argument check, so an assignment is reported as such and not as a
            // wrong number of arguments.
            if (kind == DispatchKind::Put) ole::throwNotWritable(*this, member);
            ole::requireArgs(*this, member, args, 1);
            // front() needs the check above: it is undefined on an empty list.
            total += ole::intValue(*this, member, args.front());
            return total;
        }
        // Must throw, since no return follows it.
        ole::throwUnknownMember(*this, member);
    }
    int total = 0;
    bool enabled = false;
};

// An object that counts the living ones of its kind and can hand out references to itself.
class Tracked : public Counter, public EnableDispatchRef<Tracked> {
public:
    explicit Tracked(int& living) : living_(living) { ++living_; }
    ~Tracked() override { --living_; }
    DispatchRef<Tracked> child; // an object may hold others
private:
    // Refers to the test's own counter, which the destructor still writes to, so that counter must
    // outlive every Tracked.
    int& living_;
};

// Returns the message of the EOleError that f throws, or an empty string if it throws nothing, so
// looking for a non-empty text also proves that the error happened. Other exception types pass
// through.
QString errorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const EOleError& e) {
        return e.message();
    }
    return {};
}

} // namespace

class TestAutomation : public QObject {
    Q_OBJECT
private slots:
    void membersIgnoreCase_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("as declared") << "Add";
        QTest::newRow("lower") << "add";
        QTest::newRow("upper") << "ADD";
        QTest::newRow("mixed") << "aDd";
        QTest::newRow("only the last letter differs") << "AdD";
    }
    void membersIgnoreCase() {
        QFETCH(QString, name);
        OleVariant counter(makeDispatch<Counter>());
        QCOMPARE(counter.call(name, {5}).value().toInt(), 5);
        QCOMPARE(counter.get(u"total").value().toInt(), 5);
    }

    void badCallsNameTheMember_data() {
        // An index into the calls array of the test below; the rows and that array must keep the
        // same order.
        QTest::addColumn<int>("call");
        QTest::addColumn<QString>("expected");
        QTest::newRow("unknown member") << 0 << "Counter has no member \"Subtract\"";
        QTest::newRow("missing argument") << 1 << "Counter.Add takes 1, got 0";
        QTest::newRow("extra argument") << 2 << "Counter.Add takes 1, got 2";
        QTest::newRow("text for a number") << 3 << "Counter.Add expects a whole number";
        QTest::newRow("fraction for a number") << 4 << "Counter.Total expects a whole number";
        QTest::newRow("text for a Boolean") << 5 << "Counter.Enabled expects a Boolean";
        QTest::newRow("method assigned") << 6 << "Counter.Add cannot be assigned";
        QTest::newRow("member of a plain value") << 7 << "\"Add\"";
        QTest::newRow("member of empty") << 8 << "empty";
    }
    void badCallsNameTheMember() {
        QFETCH(int, call);
        QFETCH(QString, expected);
        OleVariant c(makeDispatch<Counter>());
        const std::function<void()> calls[] = {
            [&] { c.call(u"Subtract", {1}); }, [&] { c.call(u"Add"); },
            [&] { c.call(u"Add", {1, 2}); },   [&] { c.call(u"Add", {u"one"_s}); },
            [&] { c.put(u"Total", 1.5); },     [&] { c.put(u"Enabled", u"yes"_s); },
            [&] { c.put(u"Add", 1); },         [&] { OleVariant(QVariant(3)).call(u"Add", {1}); },
            [&] { OleVariant().get(u"Add"); },
        };
        // Only the chosen call runs, on a counter made afresh for this row.
        const QString message = errorOf(calls[call]);
        QVERIFY2(message.contains(expected), qPrintable(message));
    }

    void automationBooleans() {
        auto counter = makeDispatch<Counter>();
        OleVariant c(counter);
        c.put(u"Enabled", -1); // automation's true
        QVERIFY(counter->enabled);
        c.put(u"Enabled", false);
        QVERIFY(!counter->enabled);
        c.put(u"Enabled", true);
        QVERIFY(counter->enabled);
    }

    void objectReferencesTravelInVariants() {
        auto counter = makeDispatch<Counter>();
        OleVariant v(counter);
        QVERIFY(v.isObject());
        QCOMPARE(v.object(), counter.get());
        // A trip through a plain QVariant must give back the same object, not a copy.
        QCOMPARE(OleVariant(v.value()).object(), counter.get());
        v.clear();
        QVERIFY(v.isEmpty());
    }

    // An object goes with its last reference, however that reference was held, and not before.
    void objectsLiveAsLongAsTheirReferences() {
        int living = 0;
        auto made = makeDispatch<Tracked>(living);
        // A weak reference is not counted, so it can watch the object go without keeping it.
        DispatchWeakRef<Tracked> weak = made->weak_from_this();
        {
            DispatchPtr asInterface = made; // a reference to the object's base
            QVariant inVariant = dispatchVariant(made);
            const QVariant copied = inVariant;
            DispatchRef<Tracked> self = made->shared_from_this();
            QCOMPARE(self.get(), made.get());
            // The five are made, asInterface, inVariant, copied and self; copying the QVariant
            // adds a reference of its own.
            QCOMPARE(made.use_count(), 5);
            // Four references remain, so the object must survive losing the one it was created
            // with.
            made.reset();
            QCOMPARE(living, 1);
            QCOMPARE(weak.lock().get(), self.get());
        }
        QCOMPARE(living, 0);
        QVERIFY(weak.expired());
        QVERIFY(!weak.lock());

        // A chain of objects goes with the reference to its head.
        auto head = makeDispatch<Tracked>(living);
        head->child = makeDispatch<Tracked>(living);
        QCOMPARE(living, 2);
        // The head held the only reference to its child, so living falls from 2 to 0 in one step.
        head = {};
        QCOMPARE(living, 0);
    }

    void registryCreatesAndReplaces() {
        const QString id = u"Test.Counter"_s;
        QVERIFY(errorOf([&] { CreateOleObject(id); }).contains(id));
        // Registering returns the factory it replaces, which is empty the first time.
        QVERIFY(!registerOleClass(id, [] { return makeDispatch<Counter>(); }));
        QVERIFY(CreateOleObject(u"test.COUNTER"_s).isObject());
        // This factory yields no object, which creation must report as an error instead of
        // returning an empty variant.
        OleFactory previous = registerOleClass(id, [] { return DispatchPtr(); });
        QVERIFY(previous);
        QVERIFY(errorOf([&] { CreateOleObject(id); }).contains(u"failed to start"_s));
        registerOleClass(id, previous);
        QVERIFY(CreateOleObject(id).isObject());
        unregisterOleClass(id);
        QVERIFY(!isOleClassRegistered(id));
    }

    void activeObjectTable() {
        const QString id = u"Test.Running"_s;
        QVERIFY(errorOf([&] { GetActiveOleObject(id); }).contains(u"no running instance"_s));
        auto first = makeDispatch<Counter>();
        auto second = makeDispatch<Counter>();
        registerActiveObject(id, first);
        QCOMPARE(GetActiveOleObject(u"TEST.running"_s).object(), first.get());
        registerActiveObject(id, second);
        // Revoking names the object as well as the id, so an instance that ends late cannot remove
        // its successor.
        revokeActiveObject(id, first.get()); // stale: leaves the newer instance alone
        QCOMPARE(GetActiveOleObject(id).object(), second.get());
        revokeActiveObject(id, second.get());
        // activeObject gives an empty result for an absent id, where GetActiveOleObject throws.
        QVERIFY(!activeObject(id));
    }
};

// Runs on a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestAutomation)
#include "tst_automation.moc"
