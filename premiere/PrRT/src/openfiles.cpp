/*
 * Files each reader in one of 17 buckets by a hash of its name and finds it there by exact name;
 * lookups leave the reader's count alone, and Release is what lowers it.
 */
#include "openfiles.h"

#include <algorithm>

DWORD RtNameHash(const std::string& name)
{
    DWORD hash = 0;
    for (std::size_t i = 0; i < name.size(); ++i) {
        // Bytes above 127 count as negative, so 200 becomes -56 and adds 56 * 56 times its index.
        // The first character has weight 0: "ab" gives 98 * 98 * 1 = 9604, bucket 16.
        const auto ch = static_cast<DWORD>(static_cast<signed char>(name[i]));
        hash += ch * ch * static_cast<DWORD>(i);
    }
    return hash;
}

std::vector<AviReader*>& RtOpenFiles::Bucket(const std::string& name)
{
    return buckets_[RtNameHash(name) % buckets_.size()];
}

AviReader* RtOpenFiles::Find(const std::string& name)
{
    for (AviReader* reader : Bucket(name))
        if (reader->GetFileName() == name)
            return reader;
    return nullptr;
}

void RtOpenFiles::Add(AviReader* reader) { Bucket(reader->GetFileName()).push_back(reader); }

void RtOpenFiles::Release(AviReader* reader)
{
    if (--reader->refCount > 0)
        return;
    // The bucket is found through the reader's own name, so this has to come before the delete.
    auto& bucket = Bucket(reader->GetFileName());
    bucket.erase(std::remove(bucket.begin(), bucket.end(), reader), bucket.end());
    delete reader;
}

void RtOpenFiles::SuspendAll()
{
    for (auto& bucket : buckets_)
        for (AviReader* reader : bucket)
            reader->Suspend();
}

void RtOpenFiles::Suspend(const std::string& name)
{
    if (AviReader* reader = Find(name))
        reader->Suspend();
}

void RtOpenFiles::Resume(const std::string& name)
{
    if (AviReader* reader = Find(name))
        reader->Resume();
}
