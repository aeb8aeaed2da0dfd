// The graph work behind ZyDependencies: a depth-first topological sort on vertex numbers.
#include "zydependencies.h"

#include <algorithm>
#include <iterator>
#include <sstream>

#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/exception.hpp>
#include <boost/graph/topological_sort.hpp>

ZyDependenciesBase::~ZyDependenciesBase() = default;

std::string ZyDependenciesBase::describe(bool full) const
{
    std::ostringstream out;
    describe(out, full);
    return out.str();
}

ZyDependenciesBase::VertexList ZyDependenciesBase::topo_sort(std::uint64_t vertices, const EdgeList& edges) const
{
    // Out-edges in a set: ordered by target, duplicates collapse.
    typedef boost::adjacency_list<boost::setS, boost::vecS, boost::directedS> Graph;
    Graph graph(vertices);
    for (const auto& edge : edges)
        boost::add_edge(edge.first, edge.second, graph);

    VertexList finished;
    finished.reserve(vertices);
    try
    {
        // Appends each vertex when the search (from vertex 0, then every unvisited vertex in
        // ascending number) finishes it; a back edge is a cycle.
        boost::topological_sort(graph, std::back_inserter(finished));
    }
    catch (const boost::not_a_dag& error)
    {
        ZY_THROW(Cycle(std::string("ZyDependencies cycle: ") + error.what() + "\n" + describe(false)));
    }
    std::reverse(finished.begin(), finished.end());
    return finished;
}
