#pragma once

#include "app/IMessagePresenter.h"
#include "hw/common/CPnpException.h"
#include "usbdk/AnalyzerDescription.h"
#include "usbdk/Guid.h"
#include "usbdk/IUsbAnalyzer.h"
#include "usbdk/IUsbAnalyzerFactory.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// What the shell's tests observe of their analyzers: events in order, shared by a factory and
// every analyzer it made, so it outlives them all.
struct AnalyzerLog {
    std::mutex lock;
    std::vector<std::string> events;
    void Add(std::string event) {
        std::lock_guard<std::mutex> guard(lock);
        events.push_back(std::move(event));
    }
    std::vector<std::string> Events() {
        std::lock_guard<std::mutex> guard(lock);
        return events;
    }
};

// How a TestAnalyzer behaves when it starts recording.
struct TestBehaviour {
    enum class Start {
        Records,
        ThrowsWideString,
        ThrowsRuntimeError,
        ThrowsLogicError,
        ThrowsPnpException
    };
    Start start = Start::Records;
    std::wstring thrownText;
    // When set, the recording thread reports this status once (detail may be empty: null).
    bool reportsFromThread = false;
    // When set, StartRecording reports this status itself, on the caller's thread.
    bool reportsDuringStart = false;
    std::int32_t reportedCode = 1;
    std::wstring reportedDetail;
};

// An analyzer that records nothing: it starts its sink, optionally reports one status from
// its own recording thread, and logs start, stop and destruction.
class TestAnalyzer : public usbdk::IUsbAnalyzer {
public:
    TestAnalyzer(std::wstring path, TestBehaviour behaviour, std::shared_ptr<AnalyzerLog> log)
        : path(std::move(path)), behaviour(std::move(behaviour)), log(std::move(log)) {}
    ~TestAnalyzer() override { log->Add("destroyed " + Narrow(path)); }

    void StartRecording(usbdk::IUsbElementSink* pElmentSink, usbdk::StatusCallback callback,
                        void* context) override {
        switch (behaviour.start) {
        case TestBehaviour::Start::ThrowsWideString:
            throw behaviour.thrownText;
        case TestBehaviour::Start::ThrowsRuntimeError:
            throw std::runtime_error("Thread creation failed.");
        case TestBehaviour::Start::ThrowsLogicError:
            throw std::logic_error("The acquisition was already running.");
        case TestBehaviour::Start::ThrowsPnpException:
            throw CPnpException(31, 0xC0000004);
        case TestBehaviour::Start::Records:
            break;
        }
        sink = pElmentSink;
        sink->Start();
        log->Add("start " + Narrow(path));
        if (behaviour.reportsDuringStart) {
            callback(static_cast<usbdk::AnalyzerStatus>(behaviour.reportedCode), context,
                     behaviour.reportedDetail.empty() ? nullptr : behaviour.reportedDetail.c_str());
            log->Add("start report returned");
        }
        if (behaviour.reportsFromThread) {
            thread = std::thread([this, callback, context] {
                const wchar_t* detail =
                    behaviour.reportedDetail.empty() ? nullptr : behaviour.reportedDetail.c_str();
                callback(static_cast<usbdk::AnalyzerStatus>(behaviour.reportedCode), context,
                         detail);
                log->Add("report returned");
            });
        }
    }
    void StopRecording() override {
        if (sink == nullptr) {
            return;
        }
        if (thread.joinable()) {
            thread.join();
        }
        sink->Stop();
        sink = nullptr;
        log->Add("stop " + Narrow(path));
    }
    void HaltCapture() override {}
    std::uint8_t GetBufferUsage() override { return 0; }
    std::int32_t LoadTriggerFile(const wchar_t*) override { return 0; }
    std::wstring GetVendorName() override { return L"Test"; }
    std::wstring GetProductName() override { return path; }
    std::wstring GetSerialNumber() override { return L""; }

    static std::string Narrow(const std::wstring& text) {
        return std::string(text.begin(), text.end());
    }

private:
    std::wstring path;
    TestBehaviour behaviour;
    std::shared_ptr<AnalyzerLog> log;
    usbdk::IUsbElementSink* sink = nullptr;
    std::thread thread;
};

// A factory that finds the analyzers listed in `present` (changeable between scans) and creates
// TestAnalyzers for the paths it found.
class TestFactory : public usbdk::IUsbAnalyzerFactory {
public:
    TestFactory(usbdk::Guid id, std::shared_ptr<AnalyzerLog> log) : id(id), log(std::move(log)) {}
    ~TestFactory() override { log->Add("factory destroyed"); }

    usbdk::Guid GetClassId() override { return id; }
    void Enumerate(std::vector<usbdk::AnalyzerDescription>& list) override {
        for (usbdk::AnalyzerDescription description : present) {
            description.factoryClassId = id;
            list.push_back(description);
        }
        if (enumerationFails) {
            throw CPnpException(1167, 0); // the device layer's failure, not a std::exception
        }
    }
    void PrepareDevice(const std::wstring&) override {}
    usbdk::IUsbAnalyzer* CreateAnalyzer(const std::wstring& devicePath) override {
        log->Add("create " + TestAnalyzer::Narrow(devicePath));
        for (const usbdk::AnalyzerDescription& description : present) {
            if (description.devicePath == devicePath) {
                auto* analyzer = new TestAnalyzer(devicePath, behaviour, log);
                analyzer->AddRef();
                return analyzer;
            }
        }
        return nullptr;
    }

    std::vector<usbdk::AnalyzerDescription> present;
    TestBehaviour behaviour;
    // Enumerate throws after appending `present`, as a failing system enumeration does.
    bool enumerationFails = false;

private:
    usbdk::Guid id;
    std::shared_ptr<AnalyzerLog> log;
};

inline usbdk::Guid TestGuid(std::uint32_t n) {
    usbdk::Guid guid;
    guid.Data1 = n;
    return guid;
}

// Records the message boxes that would have been shown; each is dismissed at once.
class RecordingPresenter : public IMessagePresenter {
public:
    struct Shown {
        std::wstring text;
        MessageIcon icon;
    };
    void Show(const std::wstring& text, MessageIcon icon) override {
        std::lock_guard<std::mutex> guard(lock);
        shown.push_back({text, icon});
    }
    std::vector<Shown> All() {
        std::lock_guard<std::mutex> guard(lock);
        return shown;
    }

private:
    std::mutex lock;
    std::vector<Shown> shown;
};
