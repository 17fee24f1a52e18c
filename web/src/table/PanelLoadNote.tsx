// Stands in for a panel while its data loads or after loading failed.
export function PanelLoadNote({ loading, error }: { loading?: boolean; error?: string | null }) {
  if (loading) return <p className="panel-load-note">Loading…</p>;
  if (error) return <p className="error">{error}</p>;
  return null;
}
