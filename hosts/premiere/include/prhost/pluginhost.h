// What every host of a plug-in module shares: the module it loaded, found
// its entry in, and frees when it goes.
#pragma once

#include "platform/module.h"

#include <memory>
#include <utility>

// A loaded module, freed with its owner.
class PluginModule {
public:
    PluginModule() = default;
    explicit PluginModule(const char* path) : module_(LoadLibrary(path)) {}
    ~PluginModule()
    {
        if (module_)
            FreeLibrary(module_);
    }
    PluginModule(PluginModule&& other) noexcept : module_(std::exchange(other.module_, nullptr)) {}
    PluginModule& operator=(PluginModule&& other) noexcept
    {
        std::swap(module_, other.module_);
        return *this;
    }

    // The export of that name, null when the module did not load or lacks it.
    template <class Entry> Entry Find(const char* name) const
    {
        return module_ ? reinterpret_cast<Entry>(GetProcAddress(module_, name)) : nullptr;
    }

private:
    HMODULE module_ = nullptr;
};

// The base of a Host whose constructor takes the module's Entry.
template <class Host, class Entry> class PluginHost {
protected:
    // The module at path and a host over its entry entryName; the host is
    // not Loaded() when the module does not load or lacks the entry.
    static std::unique_ptr<Host> LoadHost(const char* path, const char* entryName)
    {
        PluginModule module(path);
        auto host = std::make_unique<Host>(module.template Find<Entry>(entryName));
        static_cast<PluginHost&>(*host).module_ = std::move(module);
        return host;
    }

private:
    // A base, so that the module is freed after all the host has done.
    PluginModule module_;
};
