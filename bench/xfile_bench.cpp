// Loading speed of .x models: reading the text and binary encodings, and
// building the drawable mesh, on a generated grid of 100 x 100 quads.
#include <benchmark/benchmark.h>

#include "platform/xfile/xfile.h"
#include "platform/xfile/xmesh.h"

namespace {

using namespace plat::xfile;

// Builds a mesh of 101 x 101 vertices and 100 x 100 quads, each vertex's height cycling with (x*z
// mod 7)*0.1, and a two-material list that alternates from face to face.
document grid_document() {
    const int n = 100;
    document d;
    init_document(d);
    object& m = add_object(d, "Mesh", "Grid", nullptr);
    push_int(m, (n + 1) * (n + 1));
    for (int z = 0; z <= n; ++z)
        for (int x = 0; x <= n; ++x) {
            push_real(m, x * 0.5);
            push_real(m, (x * z % 7) * 0.1);
            push_real(m, z * 0.5);
        }
    push_int(m, n * n);
    for (int z = 0; z < n; ++z)
        for (int x = 0; x < n; ++x) {
            // The quad's corners: a is (x, z), a+n+1 is one row on in z, a+n+2 is diagonally
            // opposite, and a+1 is one on in x. For x=0, z=0 that gives 0, 101, 102, 1.
            int a = z * (n + 1) + x;
            push_int(m, 4);
            push_int(m, a);
            push_int(m, a + n + 1);
            push_int(m, a + n + 2);
            push_int(m, a + 1);
        }
    // The list is nested in the mesh. It holds the material count, the face count, one index per
    // face, and then its Material children.
    object& list = add_object(d, "MeshMaterialList", "", &m);
    push_int(list, 2);
    push_int(list, n * n);
    for (int f = 0; f < n * n; ++f) push_int(list, f % 2);
    for (int k = 0; k < 2; ++k) {
        object& mat = add_object(d, "Material", "", &list);
        for (int i = 0; i < 11; ++i) push_real(mat, 0.5);
    }
    return d;
}

void read_encoded(benchmark::State& state, encoding enc) {
    // The document is encoded once, before the loop, so only parsing is timed.
    std::string bytes = write_document(grid_document(), enc);
    for (auto _ : state) {
        document d;
        std::string err;
        benchmark::DoNotOptimize(read_document(bytes, d, err));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

void BM_XfileReadText(benchmark::State& state) { read_encoded(state, encoding::text); }
void BM_XfileReadBinary(benchmark::State& state) { read_encoded(state, encoding::binary); }

void BM_XfileBuildMesh(benchmark::State& state) {
    document d = grid_document();
    for (auto _ : state) {
        mesh_data m;
        std::string err;
        // d.top[0] is the grid mesh, the only object added with no parent.
        benchmark::DoNotOptimize(build_mesh(d, d.at(d.top[0]), m, err));
    }
}

}  // namespace

BENCHMARK(BM_XfileReadText);
BENCHMARK(BM_XfileReadBinary);
BENCHMARK(BM_XfileBuildMesh);
